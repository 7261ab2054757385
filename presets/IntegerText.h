#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace fm {

// A line of the preset file that is not an integer, and its number in the file (0 for none).
class ConversionError final : public std::runtime_error {
public:
    ConversionError(const std::string& message, int line)
        : std::runtime_error(message), line_(line) {}

    int line() const noexcept { return line_; }

private:
    int line_;
};

// Reads a whole line as a 32-bit integer: leading spaces, then either an optional sign and
// decimal digits within the signed range, or an unsigned hexadecimal number after "$", "x",
// "X", "0x" or "0X" of at most 32 bits (from 0x80000000 up it wraps to negative). Nothing may
// follow. Throws ConversionError "'<text>' is not a valid integer value", which keeps `line`, the
// number of the file's line that `text` is.
std::int32_t parseInteger(std::string_view text, int line = 0);

// Throws the ConversionError for line `line` that starts with `text` and goes on with `more`.
[[noreturn]] void rejectAsInteger(std::string_view text, std::string_view more, int line);

}  // namespace fm

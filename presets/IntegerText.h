#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace fm {

// A line of the preset file that is not an integer.
class ConversionError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a whole line as a 32-bit integer: leading spaces, then either an optional sign and
// decimal digits within the signed range, or an unsigned hexadecimal number after "$", "x",
// "X", "0x" or "0X" of at most 32 bits (from 0x80000000 up it wraps to negative). Nothing may
// follow. Throws ConversionError "'<text>' is not a valid integer value".
std::int32_t parseInteger(std::string_view text);

// Throws the ConversionError for a line that starts with `text` and goes on with `more`.
[[noreturn]] void rejectAsInteger(std::string_view text, std::string_view more = {});

}  // namespace fm

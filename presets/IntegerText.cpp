#include "presets/IntegerText.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <system_error>

namespace fm {

namespace {

// All of `text` as a `Number` in `base`, or nothing when it holds anything else or lies beyond
// the range of `Number`.
template <typename Number>
std::optional<Number> wholeNumber(std::string_view text, int base) {
    Number value{};
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    if (error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string_view> afterHexPrefix(std::string_view text) {
    for (const std::string_view prefix : {"$", "0x", "0X", "x", "X"}) {
        if (text.starts_with(prefix)) {
            return text.substr(prefix.size());
        }
    }
    return std::nullopt;
}

std::optional<std::int32_t> integerValue(std::string_view text) {
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    if (const auto hexDigits = afterHexPrefix(text)) {
        // Read unsigned, so that no sign passes after the prefix; the 32 bits then wrap from
        // 0x80000000 up to the negative values.
        const auto bits = wholeNumber<std::uint32_t>(*hexDigits, 16);
        if (!bits) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(*bits);
    }
    // from_chars takes a '-' of its own but no '+'; one '+' may stand where a '-' could.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) {
            return std::nullopt;
        }
    }
    return wholeNumber<std::int32_t>(text, 10);
}

// The line as the message can carry it: a message is a C string, which would end at a NUL byte
// and lose the rest of the line and of the sentence, so a NUL is shown as U+FFFD, the mark the
// error box already shows for other bytes it cannot display.
std::string displayable(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        shown += c == '\0' ? std::string_view("\xef\xbf\xbd") : std::string_view(&c, 1);
    }
    return shown;
}

}  // namespace

std::int32_t parseInteger(std::string_view text, int line) {
    if (const auto value = integerValue(text)) {
        return *value;
    }
    rejectAsInteger(text, {}, line);
}

void rejectAsInteger(std::string_view text, std::string_view more, int line) {
    throw ConversionError("'" + displayable(text).append(more) + "' is not a valid integer value",
                          line);
}

}  // namespace fm

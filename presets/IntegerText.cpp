#include "presets/IntegerText.h"

#include <optional>
#include <string>

namespace fm {

namespace {

constexpr std::int64_t kLargestMagnitude = std::int64_t{1} << 31;

std::optional<int> digitValue(char c, int radix) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = static_cast<char>(c | 0x20);
    if (radix == 16 && lower >= 'a' && lower <= 'f') {
        return lower - 'a' + 10;
    }
    return std::nullopt;
}

// All of `digits` in `radix`, stopping as soon as the value passes `limit`.
std::optional<std::int64_t> digitsValue(std::string_view digits, int radix, std::int64_t limit) {
    if (digits.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : digits) {
        const auto digit = digitValue(c, radix);
        if (!digit) {
            return std::nullopt;
        }
        value = value * radix + *digit;
        if (value > limit) {
            return std::nullopt;
        }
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
        const auto value = digitsValue(*hexDigits, 16, 0xffffffff);
        if (!value) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
    }
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) {
        text.remove_prefix(1);
    }
    const auto magnitude =
        digitsValue(text, 10, negative ? kLargestMagnitude : kLargestMagnitude - 1);
    if (!magnitude) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -*magnitude : *magnitude);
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

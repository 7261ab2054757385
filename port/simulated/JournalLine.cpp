/*
 * Turns register accesses into journal lines and back. text() and parse() share one pair of
 * register names, and parse() takes only the spelling that text() writes, so an accepted line
 * comes out of text() unchanged but for its line end.
 */
#include "port/simulated/JournalLine.h"

#include <charconv>
#include <system_error>

namespace fm {

namespace {

constexpr std::string_view kDataName = "0x378";
constexpr std::string_view kControlName = "0x37a";

std::string_view nameOf(Register reg) {
    return reg == Register::Data ? kDataName : kControlName;
}

std::optional<Register> registerNamed(std::string_view name) {
    if (name == kDataName) {
        return Register::Data;
    }
    if (name == kControlName) {
        return Register::Control;
    }
    return std::nullopt;
}

// A byte in canonical decimal: 0 to 255, no sign, no leading zeros.
std::optional<std::uint8_t> byteNamed(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "0" passes, while "007" fails here and "256" fails the range test below. from_chars() itself
    // takes no sign for an unsigned value, and reports an error for empty text.
    const bool canonical = !text.empty() && (text.size() == 1 || text.front() != '0');
    if (error != std::errc{} || end != text.data() + text.size() || !canonical || value > 255) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

}  // namespace

std::optional<JournalLine> JournalLine::parse(std::string_view text) {
    const auto firstSpace = text.find(' ');
    // With no first space, npos + 1 wraps to 0 and this search fails too. In "write 0x378 200" the
    // spaces are at 5 and 11.
    const auto secondSpace = text.find(' ', firstSpace + 1);
    if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos) {
        return std::nullopt;
    }
    const auto verb = text.substr(0, firstSpace);
    const auto reg = registerNamed(text.substr(firstSpace + 1, secondSpace - firstSpace - 1));
    // A third space stays in this part, where byteNamed() refuses it.
    const auto value = byteNamed(text.substr(secondSpace + 1));
    if ((verb != "write" && verb != "read") || !reg || !value) {
        return std::nullopt;
    }
    return JournalLine{verb == "write", *reg, *value};
}

std::string JournalLine::text() const {
    return std::string(isWrite ? "write " : "read ").append(nameOf(reg)).append(" ") +
           std::to_string(value) + "\n";
}

}  // namespace fm

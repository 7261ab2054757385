/*
 * Keeps two register values in memory and, when given a journal, mirrors each access to it as a
 * text line. Construction creates the folder, locks the file, reads it whole and replays its
 * writes, so the registers resume where the last run left them. From then on reads and writes go
 * through the same latches and append their lines. The parser and the writer share one line format
 * and must be changed together, or a later start would reject the journal.
 */
#include "SimulatedBoard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>

#include "LockedFile.h"
#include "PortError.h"
#include "SystemError.h"

namespace fm {

namespace {

// One journal line after parsing; `value` is the byte written or the byte a read returned.
struct Access {
    bool isWrite;
    Register reg;
    std::uint8_t value;
};

// The journal names the registers by their addresses on the first parallel port, wherever the
// real port's base is: stored journals and the tools that follow them rely on these names.
constexpr std::string_view kDataName = "0x378";
constexpr std::string_view kControlName = "0x37a";

// The result must point at a NUL-terminated literal, because record() passes its data() to a %s
// conversion.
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
    // "0" passes, while "007" is refused for its leading zeros. The next test refuses "12x"
    // because parsing stops before the end, and "256" because it exceeds a byte.
    const bool canonical = !text.empty() && (text.size() == 1 || text.front() != '0');
    if (error != std::errc{} || end != text.data() + text.size() || !canonical || value > 255) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

std::optional<Access> parseAccess(std::string_view line) {
    const auto firstSpace = line.find(' ');
    const auto secondSpace = line.find(' ', firstSpace + 1);
    // Both positions must be checked before the substr calls below. With no space at all,
    // firstSpace + 1 wraps to 0, which merely makes the second search start over.
    if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos) {
        return std::nullopt;
    }
    const auto verb = line.substr(0, firstSpace);
    const auto reg = registerNamed(line.substr(firstSpace + 1, secondSpace - firstSpace - 1));
    // Takes everything after the second space, so a further field or a trailing blank makes the
    // number invalid and the line is refused.
    const auto value = byteNamed(line.substr(secondSpace + 1));
    if ((verb != "write" && verb != "read") || !reg || !value) {
        return std::nullopt;
    }
    return Access{verb == "write", *reg, *value};
}

// A journal line as an error message can show it: control bytes, which a message would end at
// (NUL) or hide, as \xNN.
std::string escaped(std::string_view line) {
    std::string shown;
    for (const char c : line) {
        // Where char is signed, bytes from 0x80 up would be negative and count as control bytes;
        // the cast lets UTF-8 text through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            // Room for the backslash, the x, two hex digits and the terminator.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            shown += escape;
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string readAll(int fd, const std::string& path) {
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        // A signal arriving before any data was read is not a failure, so the read is repeated.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            throw PortError(withSystemReason(path, errno));
        }
        if (count == 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
}

}  // namespace

SimulatedBoard::SimulatedBoard(const std::filesystem::path& journal) : path_(journal.string()) {
    std::error_code error;
    // A bare file name has no parent, and there is then no folder to create.
    if (journal.has_parent_path()) {
        std::filesystem::create_directories(journal.parent_path(), error);
    }
    if (error) {
        throw PortError(withSystemReason(journal.parent_path().string(), error.value()));
    }
    // The lock is taken before the journal is read, so no other panel can add lines between the
    // replay and this board's first access. O_APPEND puts new lines at the end of the file.
    journal_ = openLocked(path_, O_RDWR | O_CREAT | O_APPEND);
    replay(readAll(journal_.get(), path_));
}

void SimulatedBoard::replay(const std::string& text) {
    std::string_view rest = text;
    for (int lineNumber = 1; !rest.empty(); ++lineNumber) {
        const auto end = rest.find('\n');
        const auto line = rest.substr(0, end);
        const auto access = parseAccess(line);
        // A last line without its newline is refused even if it parses, as it may have been cut
        // short: "write 0x378 20" could be the start of 200. This also keeps `end` valid for the
        // remove_prefix below.
        if (!access || end == std::string_view::npos) {
            throw PortError(path_ + ", line " + std::to_string(lineNumber) + ": '" + escaped(line) +
                            "' is not a register access");
        }
        // Reads are checked for form but change nothing; later writes overwrite earlier ones, so
        // the last one for each register stands.
        if (access->isWrite) {
            latch(access->reg) = access->value;
        }
        rest.remove_prefix(end + 1);
    }
}

// Returns a reference so that replay() and write() can store through it and read() can fetch from
// it.
std::uint8_t& SimulatedBoard::latch(Register reg) {
    return registers_[reg == Register::Data ? 0 : 1];
}

std::uint8_t SimulatedBoard::read(Register reg) {
    const std::uint8_t value = latch(reg);
    record("read", reg, value);
    return value;
}

void SimulatedBoard::write(Register reg, std::uint8_t value) {
    latch(reg) = value;
    record("write", reg, value);
}

void SimulatedBoard::record(const char* verb, Register reg, std::uint8_t value) {
    // A board without a journal still updates its registers but records nothing.
    if (!journal_.isOpen()) {
        return;
    }
    // The longest line, "write 0x378 255" with its newline and terminator, takes 17 bytes.
    char line[32];
    const int length = std::snprintf(line, sizeof line, "%s %s %u\n", verb, nameOf(reg).data(),
                                     static_cast<unsigned>(value));
    // Unbuffered, so that the line is in the file as soon as the access is made.
    if (const int error =
            writeAll(journal_.get(), std::string_view(line, static_cast<std::size_t>(length)))) {
        throw PortError(withSystemReason(path_, error));
    }
}

}  // namespace fm

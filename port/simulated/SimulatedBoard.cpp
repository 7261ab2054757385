#include "port/simulated/SimulatedBoard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "port/LockedFile.h"
#include "port/PortError.h"
#include "posix/SystemError.h"

namespace fm {

namespace {

struct Access {
    bool isWrite;
    Register reg;
    std::uint8_t value;
};

// The journal names the registers by their addresses on the first parallel port, wherever the
// real port's base is: stored journals and the tools that follow them rely on these names.
constexpr std::string_view kDataName = "0x378";
constexpr std::string_view kControlName = "0x37a";

// No register access is longer than this, line end aside: "write 0x37a 255".
constexpr std::size_t kLongestAccess = 15;
// How much of a longer line an error message shows.
constexpr std::size_t kShownLength = 64;

std::string_view nameOf(Register reg) {
    return reg == Register::Data ? kDataName : kControlName;
}

std::size_t slotOf(Register reg) {
    return reg == Register::Data ? 0 : 1;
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
    const bool canonical = !text.empty() && (text.size() == 1 || text.front() != '0');
    if (error != std::errc{} || end != text.data() + text.size() || !canonical || value > 255) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

std::optional<Access> parseAccess(std::string_view line) {
    const auto firstSpace = line.find(' ');
    const auto secondSpace = line.find(' ', firstSpace + 1);
    if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos) {
        return std::nullopt;
    }
    const auto verb = line.substr(0, firstSpace);
    const auto reg = registerNamed(line.substr(firstSpace + 1, secondSpace - firstSpace - 1));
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
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            shown += escape;
        } else {
            shown += c;
        }
    }
    return shown;
}

// Fills `bytes` from the journal at `offset`. No other panel appends while this one holds the
// lock, so the file ends where fstat said unless something else cuts it while it is read.
void readAt(int fd, const std::string& path, off_t offset, std::span<char> bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::pread(fd, bytes.data(), bytes.size(), offset);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            throw PortError(withSystemReason(path, errno));
        }
        if (count == 0) {
            throw PortError(path + ": cut short while it was read");
        }
        bytes = bytes.subspan(static_cast<std::size_t>(count));
        offset += count;
    }
}

// One line of the journal, as the backward reader finds it.
struct Line {
    off_t start = 0;
    // Where its line end is, or the file's end for a last line that has none.
    off_t end = 0;
    bool whole = false;
    // Its bytes, kept only while it is no longer than a register access; a longer one cannot be
    // one, and is never held in memory whatever its length.
    std::string text;
    bool tooLong = false;

    off_t length() const { return end - start; }
};

// Reads a journal from its end towards its start, one line at a time, holding one block of it
// in memory whatever the lengths of the file and of its lines. The blocks grow, so that the few
// lines start-up needs cost a small read and a long way back takes few.
class BackwardReader {
public:
    BackwardReader(int fd, const std::string& path, off_t size, std::size_t firstBlock)
        : fd_(fd), path_(path), block_(firstBlock), bufferStart_(size), lineEnd_(size) {
        more_ = size > 0;
        whole_ = more_ && byteAt(size - 1) == '\n';
        lineEnd_ -= whole_ ? 1 : 0;
    }

    // The line before the last one returned, or nothing at the start of the file.
    std::optional<Line> previous() {
        if (!more_) {
            return std::nullopt;
        }
        Line line;
        line.end = lineEnd_;
        line.whole = whole_;
        for (off_t next = lineEnd_; next > 0;) {
            byteAt(next - 1);
            const char* buffered = buffer_.data();
            const auto count = static_cast<std::size_t>(next - bufferStart_);
            const auto* newline = static_cast<const char*>(::memrchr(buffered, '\n', count));
            const off_t from = newline ? bufferStart_ + (newline - buffered) + 1 : bufferStart_;
            keep(line, buffered + (from - bufferStart_), static_cast<std::size_t>(next - from));
            next = from;
            if (newline) {
                line.start = from;
                lineEnd_ = from - 1;
                whole_ = true;
                return line;
            }
        }
        more_ = false;
        return line;
    }

private:
    // The byte at `offset`, reading the block that ends with it when it is not in memory.
    char byteAt(off_t offset) {
        if (offset < bufferStart_ || offset >= bufferStart_ + static_cast<off_t>(buffer_.size())) {
            const off_t end = offset + 1;
            bufferStart_ = std::max<off_t>(0, end - static_cast<off_t>(block_));
            buffer_.resize(static_cast<std::size_t>(end - bufferStart_));
            readAt(fd_, path_, bufferStart_, buffer_);
            if (block_ < SimulatedBoard::kLargestReadBlock) {
                block_ = std::min(2 * block_, SimulatedBoard::kLargestReadBlock);
            }
        }
        return buffer_[static_cast<std::size_t>(offset - bufferStart_)];
    }

    static void keep(Line& line, const char* bytes, std::size_t count) {
        if (!line.tooLong && line.text.size() + count <= kLongestAccess) {
            line.text.insert(0, bytes, count);
            return;
        }
        line.tooLong = true;
        line.text.clear();
    }

    int fd_;
    const std::string& path_;
    std::size_t block_;
    std::vector<char> buffer_;
    off_t bufferStart_;
    off_t lineEnd_;
    bool whole_ = false;
    bool more_ = false;
};

// The number of line ends before `end`, counted a block at a time.
std::size_t lineEndsBefore(int fd, const std::string& path, off_t end) {
    constexpr std::size_t block = SimulatedBoard::kLargestReadBlock;
    std::vector<char> buffer(block);
    std::size_t count = 0;
    for (off_t offset = 0; offset < end;) {
        const auto size = static_cast<std::size_t>(std::min<off_t>(end - offset, block));
        readAt(fd, path, offset, std::span(buffer.data(), size));
        count += static_cast<std::size_t>(std::count(buffer.data(), buffer.data() + size, '\n'));
        offset += static_cast<off_t>(size);
    }
    return count;
}

// The line as an error message quotes it: whole, or its first characters and "…".
std::string quoted(int fd, const std::string& path, const Line& line) {
    if (!line.tooLong) {
        return escaped(line.text);
    }
    std::string first(std::min<std::size_t>(kShownLength, line.length()), '\0');
    readAt(fd, path, line.start, first);
    return escaped(first) + (line.length() > static_cast<off_t>(kShownLength) ? "…" : "");
}

PortError notAnAccess(int fd, const std::string& path, const Line& line) {
    const std::size_t number = lineEndsBefore(fd, path, line.start) + 1;
    return PortError(path + ", line " + std::to_string(number) + ": '" + quoted(fd, path, line) +
                     "' is not a register access");
}

}  // namespace

SimulatedBoard::SimulatedBoard(const std::filesystem::path& journal, std::size_t firstReadBlock)
    : path_(journal.string()) {
    if (firstReadBlock == 0) {
        throw std::logic_error("the journal cannot be read in blocks of no bytes");
    }
    std::error_code error;
    if (journal.has_parent_path()) {
        std::filesystem::create_directories(journal.parent_path(), error);
    }
    if (error) {
        throw PortError(withSystemReason(journal.parent_path().string(), error.value()));
    }
    lock_ = takeLockFile(path_ + ".lock", path_);
    struct stat status {};
    journal_ = openOrCreateRegularFile(path_, O_RDWR, status);
    // The lock file keeps away a panel that comes by the same name; this one, on the file
    // itself, a panel that comes by a symbolic or hard link to it.
    lockForThisPanel(journal_, path_);
    startFrom(journal_, status, firstReadBlock);
}

void SimulatedBoard::startFrom(const FileDescriptor& journal, const struct stat& status,
                               std::size_t firstReadBlock) {
    BackwardReader reader(journal.get(), path_, status.st_size, firstReadBlock);
    std::array<bool, 2> known{};
    while (!known[0] || !known[1]) {
        const auto line = reader.previous();
        if (!line) {
            return;
        }
        if (!line->whole && !line->tooLong) {
            tornTail_ = TornTail{status.st_dev, status.st_ino, line->start, status.st_size};
            continue;
        }
        const auto access = line->tooLong ? std::nullopt : parseAccess(line->text);
        if (!access) {
            throw notAnAccess(journal.get(), path_, *line);
        }
        if (access->isWrite && !known[slotOf(access->reg)]) {
            latch(access->reg) = access->value;
            known[slotOf(access->reg)] = true;
        }
    }
}

std::vector<int> SimulatedBoard::openFiles() const {
    // Both locks: the keeper must go on holding the journal against a second panel, by its name
    // and by the file itself.
    std::vector<int> files;
    for (const FileDescriptor* file : {&lock_, &journal_}) {
        if (file->isOpen()) {
            files.push_back(file->get());
        }
    }
    return files;
}

std::uint8_t& SimulatedBoard::latch(Register reg) {
    return registers_[slotOf(reg)];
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

void SimulatedBoard::cutTornTail(const FileDescriptor& journal, struct stat& status) {
    if (!tornTail_) {
        return;
    }
    if (tornTail_->device == status.st_dev && tornTail_->inode == status.st_ino &&
        tornTail_->end == status.st_size) {
        if (::ftruncate(journal.get(), tornTail_->wholeEnd) != 0) {
            throw PortError(withSystemReason(path_, errno));
        }
        status.st_size = tornTail_->wholeEnd;
    }
    tornTail_.reset();
}

void SimulatedBoard::record(const char* verb, Register reg, std::uint8_t value) {
    if (path_.empty()) {
        return;
    }
    char line[32];
    const int length = std::snprintf(line, sizeof line, "%s %s %u\n", verb, nameOf(reg).data(),
                                     static_cast<unsigned>(value));
    // Opened for each line, so that a journal removed or made read-only under the panel fails
    // the access that meets it, and the line goes where the path leads. Unbuffered, so that the
    // line is in the file as soon as the access is made.
    struct stat status {};
    const FileDescriptor journal = openRegularFile(path_, O_WRONLY | O_APPEND, status);
    cutTornTail(journal, status);
    if (const int error =
            writeAll(journal.get(), std::string_view(line, static_cast<std::size_t>(length)))) {
        // A full disk can take part of a line; the next one must not be glued onto it.
        if (::ftruncate(journal.get(), status.st_size) != 0) {
            struct stat torn {};
            ::fstat(journal.get(), &torn);
            tornTail_ = TornTail{status.st_dev, status.st_ino, status.st_size, torn.st_size};
        }
        throw PortError(withSystemReason(path_, error));
    }
}

}  // namespace fm

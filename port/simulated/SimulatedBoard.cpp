#include "port/simulated/SimulatedBoard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "port/LockedFile.h"
#include "port/PortError.h"
#include "posix/PathText.h"

namespace fm {

namespace {

// How much of a longer line an error message shows.
constexpr std::size_t kShownLength = 64;

std::size_t slotOf(Register reg) {
    return reg == Register::Data ? 0 : 1;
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

// The line as an error message quotes it: whole, or its first characters and "…".
std::string quoted(int fd, const std::string& path, const BackwardReader::Line& line) {
    if (!line.tooLong) {
        return escaped(line.text);
    }
    std::string first(std::min<std::size_t>(kShownLength, line.length()), '\0');
    readAt(fd, path, line.start, first);
    return escaped(first) + (line.length() > static_cast<off_t>(kShownLength) ? "…" : "");
}

PortError notAnAccess(int fd, const std::string& path, const BackwardReader::Line& line) {
    const std::size_t number = lineEndsBefore(fd, path, line.start) + 1;
    return PortError(path + ", line " + std::to_string(number) + ": '" + quoted(fd, path, line) +
                     "' is not a register access");
}

}  // namespace

SimulatedBoard::SimulatedBoard(const std::string& journal, std::size_t firstReadBlock)
    : path_(journal) {
    if (firstReadBlock == 0) {
        throw std::logic_error("the journal cannot be read in blocks of no bytes");
    }
    if (const std::string folder(parentFolder(journal)); !folder.empty()) {
        if (const int error = makeFolders(folder)) {
            throw portErrorFor(folder, error);
        }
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
    // No other panel appends while this one holds the lock, so the journal ends where fstat said
    // unless something else cuts it while it is read.
    BackwardReader reader(journal.get(), path_, status.st_size, firstReadBlock,
                          JournalLine::kLongest);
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
        const auto access = line->tooLong ? std::nullopt : JournalLine::parse(line->text);
        if (!access) {
            throw notAnAccess(journal.get(), path_, *line);
        }
        if (access->isWrite && !known[slotOf(access->reg)]) {
            latch(access->reg) = access->value;
            known[slotOf(access->reg)] = true;
        }
    }
}

SimulatedBoard::SimulatedBoard(HandedOver, std::span<const std::string> words)
    : path_(words.front()) {
    if (words.size() == 5) {
        tornTail_ = TornTail{
            static_cast<dev_t>(std::stoull(words[1])), static_cast<ino_t>(std::stoull(words[2])),
            static_cast<off_t>(std::stoll(words[3])), static_cast<off_t>(std::stoll(words[4]))};
    }
}

std::vector<std::string> SimulatedBoard::handOver() const {
    if (path_.empty()) {
        return {};
    }
    std::vector<std::string> words{"journal", path_};
    if (tornTail_) {
        words.insert(words.end(),
                     {std::to_string(tornTail_->device), std::to_string(tornTail_->inode),
                      std::to_string(tornTail_->wholeEnd), std::to_string(tornTail_->end)});
    }
    return words;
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
    record({.isWrite = false, .reg = reg, .value = value});
    return value;
}

void SimulatedBoard::write(Register reg, std::uint8_t value) {
    latch(reg) = value;
    record({.isWrite = true, .reg = reg, .value = value});
}

void SimulatedBoard::cutTornTail(const FileDescriptor& journal, struct stat& status) {
    if (!tornTail_) {
        return;
    }
    if (tornTail_->device == status.st_dev && tornTail_->inode == status.st_ino &&
        tornTail_->end == status.st_size) {
        if (::ftruncate(journal.get(), tornTail_->wholeEnd) != 0) {
            throw portErrorFor(path_, errno);
        }
        status.st_size = tornTail_->wholeEnd;
    }
    tornTail_.reset();
}

void SimulatedBoard::record(const JournalLine& access) {
    if (path_.empty()) {
        return;
    }
    // Opened for each line, so that a journal removed or made read-only under the panel fails
    // the access that meets it, and the line goes where the path leads. Unbuffered, so that the
    // line is in the file as soon as the access is made.
    struct stat status {};
    const FileDescriptor journal = openRegularFile(path_, O_WRONLY | O_APPEND, status);
    cutTornTail(journal, status);
    if (const int error = writeAll(journal.get(), access.text())) {
        // A full disk can take part of a line; the next one must not be glued onto it.
        if (::ftruncate(journal.get(), status.st_size) != 0) {
            struct stat torn {};
            ::fstat(journal.get(), &torn);
            tornTail_ = TornTail{status.st_dev, status.st_ino, status.st_size, torn.st_size};
        }
        throw portErrorFor(path_, error);
    }
}

}  // namespace fm

#include "presets/PresetFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <utility>

#include "posix/FileDescriptor.h"
#include "presets/FileError.h"
#include "presets/IntegerText.h"

namespace fm {

namespace {

constexpr char kCtrlZ = '\x1a';
// Symbolic links followed before the chain counts as a loop, as the kernel counts them.
constexpr int kMaxLinkHops = 40;

[[noreturn]] void failWith(int error) {
    throw fileErrorFor(error);
}

// Lines longer than this are cut to it as they are read, so that no file can swamp the memory;
// such a line cannot hold a number anyway.
constexpr std::size_t kLongestLine = 4096;
// How much of a cut line its error message quotes.
constexpr std::size_t kQuotedStart = 64;

struct Line {
    std::string text;
    bool cut = false;

    void append(std::string_view bytes) {
        if (cut) {
            return;
        }
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\r') {
                continue;
            }
            if (text.size() == kLongestLine) {
                cut = true;
                return;
            }
            text.push_back(bytes[i]);
        }
    }
};

// Reads lines the way the file has always been read: a line ends at LF (so CR LF too) and any
// CR is dropped. Past the end, the first missing line is empty when the file is empty or ends
// with a line end, else Ctrl-Z; every further one is Ctrl-Z.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}

    Line next() {
        if (atEnd_) {
            return missingLine();
        }
        Line line;
        for (;;) {
            if (begin_ == end_ && !refill()) {
                atEnd_ = true;
                return line.text.empty() && endedWithLineEnd_ ? missingLine() : line;
            }
            const std::string_view rest(buffer_.data() + begin_, end_ - begin_);
            const auto lineEnd = rest.find('\n');
            line.append(rest.substr(0, lineEnd));
            endedWithLineEnd_ = lineEnd != std::string_view::npos;
            begin_ += endedWithLineEnd_ ? lineEnd + 1 : rest.size();
            if (endedWithLineEnd_) {
                return line;
            }
        }
    }

private:
    bool refill() {
        ssize_t count;
        do {
            count = ::read(fd_, buffer_.data(), buffer_.size());
        } while (count < 0 && errno == EINTR);
        if (count < 0) {
            failWith(errno);
        }
        begin_ = 0;
        end_ = static_cast<std::size_t>(count);
        return count > 0;
    }

    Line missingLine() {
        const bool firstMissing = !missingRead_;
        missingRead_ = true;
        return {firstMissing && endedWithLineEnd_ ? std::string() : std::string(1, kCtrlZ)};
    }

    int fd_;
    std::array<char, 65536> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
    bool endedWithLineEnd_ = true;
    bool missingRead_ = false;
};

std::int32_t integerOf(const Line& line) {
    if (line.cut) {
        rejectAsInteger(std::string_view(line.text).substr(0, kQuotedStart), "\u2026");
    }
    return parseInteger(line.text);
}

// Opens without waiting, so that a FIFO or a device never holds up the start, and takes only a
// regular file: anything else holds no presets and is refused as a file of no access is.
FileDescriptor openForReading(const std::filesystem::path& file) {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isOpen()) {
        // A socket cannot be opened at all.
        const int error = errno == ENXIO ? EACCES : errno;
        const auto folder = file.parent_path().empty() ? "." : file.parent_path();
        if (error == ENOENT && std::filesystem::is_directory(folder)) {
            throw FileError("File not found");
        }
        failWith(error);
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        failWith(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        failWith(EACCES);
    }
    return fd;
}

// Where a save must land: `file`, or the end of the chain of symbolic links it starts; with the
// errno in `error` when the chain cannot be followed.
std::filesystem::path followLinks(std::filesystem::path file, int& error) {
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        std::error_code failure;
        if (!std::filesystem::is_symlink(file, failure)) {
            return file;
        }
        const auto next = std::filesystem::read_symlink(file, failure);
        if (failure) {
            error = failure.value();
            return file;
        }
        file = next.is_absolute() ? next : file.parent_path() / next;
    }
    error = ELOOP;
    return file;
}

std::filesystem::path linkTarget(const std::filesystem::path& file) {
    int error = 0;
    auto target = followLinks(file, error);
    if (error) {
        failWith(error);
    }
    return target;
}

// A save's new file is ".NAME." and this many lower-case hexadecimal digits, NAME the file's.
constexpr std::size_t kRandomDigits = 16;

std::string saveNamePrefix(const std::filesystem::path& target) {
    // GCC 12 warns falsely (-Wrestrict) on "." + std::string; the name is built another way.
    return std::string(1, '.').append(target.filename().string()).append(1, '.');
}

// A name of its own for each save, so that two panels saving in one folder never meet in the
// same new file.
std::filesystem::path uniqueNameBeside(const std::filesystem::path& target) {
    std::uint64_t random = 0;
    if (::getrandom(&random, sizeof random, 0) != sizeof random) {
        failWith(errno);
    }
    char digits[kRandomDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random));
    return target.parent_path() / saveNamePrefix(target).append(digits);
}

bool isSaveName(std::string_view name, std::string_view prefix) {
    const auto digits = name.substr(std::min(prefix.size(), name.size()));
    return name.starts_with(prefix) && digits.size() == kRandomDigits &&
           std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Whether the entry `name` of the folder `folder` is a save's new file that its save left: a
// regular file of the user's own, no link, older than a save can take.
bool isStaleSave(int folder, const char* name, std::time_t now) {
    constexpr std::time_t kStaleAfter = 60 * 60;
    struct stat status {};
    return ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
           status.st_uid == ::geteuid() && now - status.st_mtime > kStaleAfter;
}

class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& target) {
        // O_EXCL: a name that is taken, by chance or by a planted link, is never written through.
        do {
            path_ = uniqueNameBeside(target);
            fd_ = FileDescriptor(
                ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        } while (!fd_.isOpen() && errno == EEXIST);
        if (!fd_.isOpen()) {
            failWith(errno);
        }
    }
    ~TemporaryFile() {
        if (!committed_) {
            ::unlink(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void write(std::string_view bytes) {
        if (const int error = writeAll(fd_.get(), bytes)) {
            failWith(error);
        }
    }

    void takeModeOf(const std::filesystem::path& original) {
        struct stat status {};
        if (::stat(original.c_str(), &status) == 0 &&
            ::fchmod(fd_.get(), status.st_mode & 07777) != 0) {
            failWith(errno);
        }
    }

    void commitAs(const std::filesystem::path& target) {
        if (::fsync(fd_.get()) != 0) {
            failWith(errno);
        }
        if (const int error = fd_.close()) {
            failWith(error);
        }
        if (::rename(path_.c_str(), target.c_str()) != 0) {
            failWith(errno);
        }
        committed_ = true;
        syncFolder(target.parent_path());
    }

private:
    // Makes the rename itself durable. The new file is in place by now whatever this returns,
    // so a failure here is no failure of the save.
    static void syncFolder(const std::filesystem::path& folder) {
        const FileDescriptor fd(
            ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd.isOpen()) {
            ::fsync(fd.get());
        }
    }

    std::filesystem::path path_;
    FileDescriptor fd_;
    bool committed_ = false;
};

void requireWritable(const std::filesystem::path& target) {
    // The rename would replace a read-only file; the user made it read-only to keep it.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
        failWith(errno);
    }
}

}  // namespace

void removeStaleSaves(const std::filesystem::path& file) {
    int error = 0;
    const auto target = followLinks(file, error);
    const std::string prefix = saveNamePrefix(target);
    const auto folderPath = target.parent_path().empty() ? "." : target.parent_path();
    DIR* folder = error == 0 ? ::opendir(folderPath.c_str()) : nullptr;
    if (!folder) {
        return;
    }
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(folder)) {
        if (isSaveName(entry->d_name, prefix) && isStaleSave(::dirfd(folder), entry->d_name, now)) {
            ::unlinkat(::dirfd(folder), entry->d_name, 0);
        }
    }
    ::closedir(folder);
}

void loadPresets(const std::filesystem::path& file, PresetTable& presets) {
    std::array<Line, kPresetCount> lines;
    FileDescriptor fd = openForReading(file);
    LineReader reader(fd.get());
    for (auto& line : lines) {
        line = reader.next();
    }
    if (const int error = fd.close()) {
        failWith(error);
    }
    for (std::size_t slot = 0; slot < lines.size(); ++slot) {
        presets[slot] = integerOf(lines[slot]);
    }
}

bool keepCopy(const std::filesystem::path& file, const std::filesystem::path& copy) {
    const auto source = linkTarget(file);
    FileDescriptor original(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!original.isOpen() && errno == ENOENT) {
        return false;
    }
    // A file that is there but cannot be read may hold stations all the same: no save over it.
    struct stat status {};
    if (!original.isOpen() || ::fstat(original.get(), &status) != 0) {
        failWith(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return false;
    }
    TemporaryFile kept(copy);
    kept.takeModeOf(source);
    std::array<char, 65536> buffer;
    for (ssize_t count; (count = ::read(original.get(), buffer.data(), buffer.size())) != 0;) {
        if (count < 0 && errno != EINTR) {
            failWith(errno);
        }
        if (count > 0) {
            kept.write(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
        }
    }
    kept.commitAs(copy);
    return true;
}

bool holdsExactly(const std::filesystem::path& file, std::string_view bytes) {
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!fd.isOpen() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::size_t>(status.st_size) != bytes.size()) {
        return false;
    }
    std::string held(bytes.size(), '\0');
    return ::read(fd.get(), held.data(), held.size()) == static_cast<ssize_t>(held.size()) &&
           held == bytes;
}

std::string presetFileText(const PresetTable& presets) {
    std::string text;
    for (const auto value : presets) {
        text += std::to_string(value);
        text += "\r\n";
    }
    return text;
}

void savePresets(const std::filesystem::path& file, const PresetTable& presets) {
    const auto target = linkTarget(file);
    requireWritable(target);
    TemporaryFile replacement(target);
    replacement.takeModeOf(target);
    replacement.write(presetFileText(presets));
    replacement.commitAs(target);
}

}  // namespace fm

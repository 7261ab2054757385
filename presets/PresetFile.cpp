#include "PresetFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "FileDescriptor.h"
#include "FileError.h"
#include "IntegerText.h"

namespace fm {

namespace {

constexpr char kCtrlZ = '\x1a';
// Symbolic links followed before the chain counts as a loop, as the kernel counts them.
constexpr int kMaxLinkHops = 40;

[[noreturn]] void failWith(int error) {
    throw fileErrorFor(error);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Reads lines the way the file has always been read: a line ends at LF (so CR LF too) and any
// CR is dropped. Past the end, the first missing line is empty when the file is empty or ends
// with a line end, else Ctrl-Z; every further one is Ctrl-Z.
class LineReader {
public:
    explicit LineReader(std::FILE* file) : file_(file) {}

    std::string next() {
        if (atEnd_) {
            return missingLine();
        }
        std::string line;
        for (int c; (c = std::getc(file_)) != EOF;) {
            endedWithLineEnd_ = c == '\n';
            if (c == '\n') {
                return line;
            }
            if (c != '\r') {
                line.push_back(static_cast<char>(c));
            }
        }
        if (std::ferror(file_)) {
            failWith(errno);
        }
        atEnd_ = true;
        return line.empty() && endedWithLineEnd_ ? missingLine() : line;
    }

private:
    std::string missingLine() {
        const bool firstMissing = !missingRead_;
        missingRead_ = true;
        return firstMissing && endedWithLineEnd_ ? std::string() : std::string(1, kCtrlZ);
    }

    std::FILE* file_;
    bool atEnd_ = false;
    bool endedWithLineEnd_ = true;
    bool missingRead_ = false;
};

FileHandle openForReading(const std::filesystem::path& file) {
    FileHandle handle(std::fopen(file.c_str(), "rb"));
    if (!handle) {
        const int error = errno;
        const auto folder = file.parent_path().empty() ? "." : file.parent_path();
        if (error == ENOENT && std::filesystem::is_directory(folder)) {
            throw FileError("File not found");
        }
        failWith(error);
    }
    return handle;
}

// Where a save must land: `file`, or the end of the chain of symbolic links it starts.
std::filesystem::path linkTarget(std::filesystem::path file) {
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        std::error_code error;
        if (!std::filesystem::is_symlink(file, error)) {
            return file;
        }
        const auto next = std::filesystem::read_symlink(file, error);
        if (error) {
            failWith(error.value());
        }
        file = next.is_absolute() ? next : file.parent_path() / next;
    }
    failWith(ELOOP);
}

// A name of its own for each save, so that two panels saving in one folder never meet in the
// same new file.
std::filesystem::path uniqueNameBeside(const std::filesystem::path& target) {
    std::uint64_t random = 0;
    if (::getrandom(&random, sizeof random, 0) != sizeof random) {
        failWith(errno);
    }
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(random));
    // GCC 12 warns falsely (-Wrestrict) on "." + std::string; the name is built another way.
    return target.parent_path() /
           std::string(1, '.').append(target.filename().string()).append(suffix);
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

void loadPresets(const std::filesystem::path& file, PresetTable& presets) {
    std::array<std::string, kPresetCount> lines;
    FileHandle handle = openForReading(file);
    LineReader reader(handle.get());
    for (auto& line : lines) {
        line = reader.next();
    }
    if (std::fclose(handle.release()) != 0) {
        failWith(errno);
    }
    for (std::size_t slot = 0; slot < lines.size(); ++slot) {
        presets[slot] = parseInteger(lines[slot]);
    }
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

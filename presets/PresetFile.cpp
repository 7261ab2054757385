#include "presets/PresetFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "posix/FileDescriptor.h"
#include "posix/PathText.h"
#include "posix/RegularFile.h"
#include "posix/ReplacementFile.h"
#include "presets/FileError.h"
#include "presets/IntegerText.h"

namespace fm {

namespace {

constexpr char kCtrlZ = '\x1a';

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

// Line number `number` of the file.
std::int32_t integerOf(const Line& line, int number) {
    if (line.cut) {
        rejectAsInteger(std::string_view(line.text).substr(0, kQuotedStart), "\u2026", number);
    }
    return parseInteger(line.text, number);
}

// Opens without waiting, so that a FIFO or a device never holds up the start, and takes only a
// regular file: anything else holds no presets and is refused as a file of no access is.
FileDescriptor openForReading(const std::string& file) {
    RegularFile opened(AT_FDCWD, file, O_RDONLY);
    if (opened.failure() == RegularFile::Failure::Open) {
        const int error = opened.error();
        struct stat folder {};
        if (error == ENOENT && ::stat(folderOf(file).c_str(), &folder) == 0 &&
            S_ISDIR(folder.st_mode)) {
            throw FileError("File not found", error);
        }
        // A socket cannot be opened at all.
        throw FileError(fileErrorText(error == ENXIO ? EACCES : error), error);
    }
    if (opened.failure() == RegularFile::Failure::NotRegular) {
        throw FileError(fileErrorText(EACCES));
    }
    return opened.release();
}

}  // namespace

void loadPresets(const std::string& file, PresetTable& presets) {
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
        presets[slot] = integerOf(lines[slot], static_cast<int>(slot) + 1);
    }
}

bool keepCopy(const std::string& file, const std::string& copy) {
    const auto source = linkTarget(file, failWith);
    RegularFile original(AT_FDCWD, source, O_RDONLY);
    if (original.failure() == RegularFile::Failure::Open && original.error() == ENOENT) {
        return false;
    }
    // A file that is there but cannot be read may hold stations all the same: no save over it.
    if (original.failure() == RegularFile::Failure::Open) {
        failWith(original.error());
    }
    if (original.failure() == RegularFile::Failure::NotRegular) {
        return false;
    }
    ReplacementFile kept(copy, failWith);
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
    kept.commit();
    return true;
}

bool holdsExactly(const std::string& file, std::string_view bytes) {
    return RegularFile(AT_FDCWD, file, O_RDONLY).readAtMost(bytes.size()) == bytes;
}

std::string presetFileText(const PresetTable& presets) {
    std::string text;
    for (const auto value : presets) {
        text += std::to_string(value);
        text += "\r\n";
    }
    return text;
}

void savePresets(const std::string& file, const PresetTable& presets) {
    const auto target = linkTarget(file, failWith);
    requireWritable(target, failWith);
    ReplacementFile replacement(target, failWith);
    replacement.takeModeOf(target);
    replacement.write(presetFileText(presets));
    replacement.commit();
}

}  // namespace fm

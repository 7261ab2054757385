#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fm {

// Reads a file from its end towards its start, one line at a time, holding one block of it in
// memory whatever the lengths of the file and of its lines. The blocks grow, so that the few
// last lines cost a small read and a long way back takes few. Failures are thrown as PortError.
class BackwardReader final {
public:
    // The first block of this many bytes, enough for the last lines of a session, each later
    // one twice the one before, up to the largest.
    static constexpr std::size_t kFirstBlock = 256;
    static constexpr std::size_t kLargestBlock = 64 * 1024;

    // One line of the file, as the reader finds it.
    struct Line {
        off_t start = 0;
        // Where its line end is, or the file's end for a last line that has none.
        off_t end = 0;
        bool whole = false;
        // Its bytes, kept only while it is no longer than the reader's longest kept line; a
        // longer one is never held in memory whatever its length.
        std::string text;
        bool tooLong = false;

        off_t length() const { return end - start; }
    };

    // Reads the file open as `fd`, named `path` in messages, that is `size` bytes long; keeps the
    // bytes of lines no longer than `longestKept`.
    BackwardReader(int fd, const std::string& path, off_t size, std::size_t firstBlock,
                   std::size_t longestKept);

    // The line before the last one returned, or nothing at the start of the file.
    std::optional<Line> previous();

private:
    char byteAt(off_t offset);
    void keep(Line& line, const char* bytes, std::size_t count) const;

    int fd_;
    const std::string& path_;
    std::size_t block_;
    std::size_t longestKept_;
    std::vector<char> buffer_;
    off_t bufferStart_;
    off_t lineEnd_;
    bool whole_ = false;
    bool more_ = false;
};

// Fills `bytes` from the file open as `fd` at `offset`: the file must not end before. Throws
// PortError naming `path`.
void readAt(int fd, const std::string& path, off_t offset, std::span<char> bytes);

// The number of line ends before `end`, counted a block at a time.
std::size_t lineEndsBefore(int fd, const std::string& path, off_t end);

}  // namespace fm

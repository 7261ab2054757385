/*
 * Walks an open file from its end to its start, so that the newest lines are found without reading
 * what stands before them. The constructor settles whether the last line has a line end;
 * previous() then searches the buffer backwards for the next one, while byteAt() loads earlier
 * blocks and keep() joins the pieces of a line that spans several. The reader and lineEndsBefore()
 * both read through readAt().
 */
#include "port/simulated/BackwardReader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "port/PortError.h"

namespace fm {

// `path` is held by reference, so the string must outlive the reader.
BackwardReader::BackwardReader(int fd, const std::string& path, off_t size, std::size_t firstBlock,
                               std::size_t longestKept)
    : fd_(fd),
      path_(path),
      block_(firstBlock),
      longestKept_(longestKept),
      bufferStart_(size),
      lineEnd_(size) {
    more_ = size > 0;
    whole_ = more_ && byteAt(size - 1) == '\n';
    // A closing line end belongs to the last line and opens no empty one after it: "ab\n" has size
    // 3 and lineEnd_ 2.
    lineEnd_ -= whole_ ? 1 : 0;
}

std::optional<BackwardReader::Line> BackwardReader::previous() {
    if (!more_) {
        return std::nullopt;
    }
    Line line;
    line.end = lineEnd_;
    line.whole = whole_;
    for (off_t next = lineEnd_; next > 0;) {
        // Called only to load the block; the data pointer is taken afterwards because loading can
        // move the buffer.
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
    // No line end stands before this line, so it starts at 0. An empty first line gets here
    // without entering the loop.
    more_ = false;
    return line;
}

// The byte at `offset`, reading the block that ends with it when it is not in memory.
char BackwardReader::byteAt(off_t offset) {
    if (offset < bufferStart_ || offset >= bufferStart_ + static_cast<off_t>(buffer_.size())) {
        // With 600 bytes and a first block of 256, the loads cover 344 to 599, then 0 to 343.
        const off_t end = offset + 1;
        bufferStart_ = std::max<off_t>(0, end - static_cast<off_t>(block_));
        buffer_.resize(static_cast<std::size_t>(end - bufferStart_));
        readAt(fd_, path_, bufferStart_, buffer_);
        if (block_ < kLargestBlock) {
            block_ = std::min(2 * block_, kLargestBlock);
        }
    }
    return buffer_[static_cast<std::size_t>(offset - bufferStart_)];
}

void BackwardReader::keep(Line& line, const char* bytes, std::size_t count) const {
    // Pieces come last to first, hence the insert at the front. Without the tooLong test, a short
    // later piece would fit the cleared text again.
    if (!line.tooLong && line.text.size() + count <= longestKept_) {
        line.text.insert(0, bytes, count);
        return;
    }
    line.tooLong = true;
    line.text.clear();
}

void readAt(int fd, const std::string& path, off_t offset, std::span<char> bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::pread(fd, bytes.data(), bytes.size(), offset);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            throw portErrorFor(path, errno);
        }
        // At the end of the file pread() gives 0, and trying again would never finish.
        if (count == 0) {
            throw PortError(path + ": cut short while it was read");
        }
        bytes = bytes.subspan(static_cast<std::size_t>(count));
        offset += count;
    }
}

std::size_t lineEndsBefore(int fd, const std::string& path, off_t end) {
    constexpr std::size_t block = BackwardReader::kLargestBlock;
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

}  // namespace fm

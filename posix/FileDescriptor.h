#pragma once

#include <string_view>
#include <utility>

namespace fm {

// Owns one open file descriptor and closes it when it goes.
class FileDescriptor final {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    ~FileDescriptor();

    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const noexcept { return fd_; }
    bool isOpen() const noexcept { return fd_ >= 0; }

    // Closes now, for a caller that must know whether the close failed: 0, or the errno.
    [[nodiscard]] int close() noexcept;

private:
    int fd_ = -1;
};

// Writes all of `bytes`: continues after a short write and retries after EINTR. Returns 0, or
// the errno of the write that failed.
[[nodiscard]] int writeAll(int fd, std::string_view bytes) noexcept;

}  // namespace fm

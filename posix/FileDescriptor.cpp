/*
 * Closes, hands over and writes to descriptors, with -1 marking an object that owns none.
 */
#include "posix/FileDescriptor.h"

#include <unistd.h>

#include <cerrno>

namespace fm {

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        // With 5 here and 7 in `other`, this object ends with 7, `other` with -1, and `old` closes
        // 5 on leaving the block.
        FileDescriptor old(std::exchange(fd_, std::exchange(other.fd_, -1)));
    }
    return *this;
}

// On an object that owns nothing this returns EBADF.
int FileDescriptor::close() noexcept {
    // The descriptor is gone whatever close() returns, EINTR included, so it is never retried.
    return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
}

int writeAll(int fd, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

}  // namespace fm

#include "posix/RegularFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace fm {

RegularFile::RegularFile(int folder, const std::string& name, int flags)
    : fd_(::openat(folder, name.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666)) {
    if (!fd_.isOpen() || ::fstat(fd_.get(), &status_) != 0) {
        fail(Failure::Open, errno);
    } else if (!S_ISREG(status_.st_mode)) {
        fail(Failure::NotRegular, 0);
    }
}

std::optional<std::string> RegularFile::readAtMost(std::size_t largest) {
    if (failure_ != Failure::None) {
        return std::nullopt;
    }
    // One byte more than is allowed, to see a file that is too large. A read may return less
    // than there is before the end, as the kernel's own files do a page at a time.
    std::string bytes(largest + 1, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t count = ::pread(fd_.get(), bytes.data() + filled, bytes.size() - filled,
                                      static_cast<off_t>(filled));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            fail(Failure::Read, errno);
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        filled += static_cast<std::size_t>(count);
    }
    if (filled > largest) {
        fail(Failure::TooLarge, 0);
        return std::nullopt;
    }
    bytes.resize(filled);
    return bytes;
}

void RegularFile::fail(Failure failure, int error) noexcept {
    failure_ = failure;
    error_ = error;
    fd_ = FileDescriptor();
}

}  // namespace fm

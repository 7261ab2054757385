#include "DeviceFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "PortError.h"

namespace fm {

DeviceFile::DeviceFile(const std::string& path, int flags)
    : fd_(::open(path.c_str(), flags | O_CLOEXEC, 0666)) {
    if (fd_ < 0) {
        throw PortError(withSystemReason(path, errno));
    }
    // Locking before anything else matters for ppdev: PPCLAIM would block behind the other
    // panel instead of failing.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd_);
        if (error == EWOULDBLOCK) {
            throw PortBusy("The port is in use by another panel (" + path + ")");
        }
        throw PortError(withSystemReason(path, error));
    }
}

DeviceFile::~DeviceFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace fm

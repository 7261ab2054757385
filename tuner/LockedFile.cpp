#include "LockedFile.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "PortError.h"
#include "SystemError.h"

namespace fm {

FileDescriptor openLocked(const std::string& path, int flags) {
    FileDescriptor file(::open(path.c_str(), flags | O_CLOEXEC, 0666));
    if (!file.isOpen()) {
        throw PortError(withSystemReason(path, errno));
    }
    // Locking before anything else matters for ppdev: PPCLAIM would block behind the other
    // panel instead of failing.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            throw PortBusy(path);
        }
        throw PortError(withSystemReason(path, errno));
    }
    return file;
}

}  // namespace fm

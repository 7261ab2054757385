#include "LockedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>

#include "PortError.h"
#include "SystemError.h"

namespace fm {

namespace {

// Locks `file` for this panel without waiting; false when another panel holds it.
bool lockExclusively(const FileDescriptor& file, const std::string& path) {
    if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
        return true;
    }
    if (errno == EWOULDBLOCK) {
        return false;
    }
    throw PortError(withSystemReason(path, errno));
}

std::string inUse(const std::string& port, const std::string& holder) {
    return "The port is in use by another panel (" + port + holder + ")";
}

// ", process N" for the process number the lock file's holder left in it, or "" when there is
// none to be read.
std::string holderIn(const FileDescriptor& lockFile) {
    char text[24];
    const ssize_t count = ::pread(lockFile.get(), text, sizeof text, 0);
    long process = 0;
    const auto [end, error] = std::from_chars(text, text + std::max<ssize_t>(count, 0), process);
    if (error != std::errc{} || end == text || process <= 0) {
        return {};
    }
    return ", process " + std::to_string(process);
}

// The process number is a courtesy to the panel turned away, not part of the lock: a disk too
// full to take it must not keep this panel from running. Written over the last holder's in a
// field of one width, since truncating the file first costs more than all the rest of start-up.
void leaveProcessNumber(const FileDescriptor& lockFile) {
    char field[12];
    std::snprintf(field, sizeof field, "%-10d\n", static_cast<int>(::getpid()));
    [[maybe_unused]] const ssize_t written = ::pwrite(lockFile.get(), field, sizeof field - 1, 0);
}

}  // namespace

FileDescriptor openLocked(const std::string& path, int flags) {
    FileDescriptor file(::open(path.c_str(), flags | O_CLOEXEC, 0666));
    if (!file.isOpen()) {
        throw PortError(withSystemReason(path, errno));
    }
    // Locking before anything else matters for ppdev: PPCLAIM would block behind the other
    // panel instead of failing.
    if (!lockExclusively(file, path)) {
        throw PortBusy(inUse(path, ""), path);
    }
    return file;
}

FileDescriptor openRegularFile(const std::string& path, int flags, struct stat& status) {
    FileDescriptor file(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (!file.isOpen()) {
        throw PortError(withSystemReason(path, errno));
    }
    if (::fstat(file.get(), &status) != 0) {
        throw PortError(withSystemReason(path, errno));
    }
    if (!S_ISREG(status.st_mode)) {
        throw PortError(path + ": not a regular file");
    }
    return file;
}

FileDescriptor takeLockFile(const std::string& lockPath, const std::string& port) {
    struct stat status {};
    FileDescriptor lockFile = openRegularFile(lockPath, O_RDWR | O_CREAT, status);
    if (!lockExclusively(lockFile, lockPath)) {
        throw PortBusy(inUse(port, holderIn(lockFile)), lockPath);
    }
    leaveProcessNumber(lockFile);
    return lockFile;
}

}  // namespace fm

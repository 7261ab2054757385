#include "LockedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>

#include "LockHolder.h"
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

std::string processNamed(long process) {
    return ", process " + std::to_string(process);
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
    return processNamed(process);
}

// The process number is a courtesy to the panel turned away, not part of the lock: a disk too
// full to take it must not keep this panel from running. Written over the last holder's in a
// field of one width, since truncating the file first costs more than all the rest of start-up;
// and only into a file no longer than that field, for a longer one holds bytes that are no
// lock file's.
void leaveProcessNumber(const FileDescriptor& lockFile, const struct stat& status) {
    char field[12];
    std::snprintf(field, sizeof field, "%-10d\n", static_cast<int>(::getpid()));
    if (status.st_size > static_cast<off_t>(sizeof field - 1)) {
        return;
    }
    [[maybe_unused]] const ssize_t written = ::pwrite(lockFile.get(), field, sizeof field - 1, 0);
}

// Without waiting on a FIFO or a device, or taking a terminal for the panel's own.
int openWithoutWaiting(const std::string& path, int flags) {
    return ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
}

// `status` receives what fstat says of the open `file`.
void requireRegular(const FileDescriptor& file, const std::string& path, struct stat& status) {
    if (::fstat(file.get(), &status) != 0) {
        throw PortError(withSystemReason(path, errno));
    }
    if (!S_ISREG(status.st_mode)) {
        throw PortError(path + ": not a regular file");
    }
}

bool isSymbolicLink(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// A lock file is written to, so it must be the user's own: never a file that a planted link
// leads to, nor one that another user put in its place.
[[noreturn]] void refuseLockFile(const std::string& lockPath, const std::string& what) {
    throw PortError(lockPath + ": " + what + "; the lock file must be a regular file of your own");
}

FileDescriptor openLockFile(const std::string& lockPath, struct stat& status) {
    FileDescriptor lockFile(openWithoutWaiting(lockPath, O_RDWR | O_CREAT | O_NOFOLLOW));
    if (const int error = errno; !lockFile.isOpen()) {
        if (error == ELOOP && isSymbolicLink(lockPath)) {
            refuseLockFile(lockPath, "a symbolic link");
        }
        throw PortError(withSystemReason(lockPath, error));
    }
    requireRegular(lockFile, lockPath, status);
    if (status.st_uid != ::geteuid()) {
        refuseLockFile(lockPath, "another user's file");
    }
    return lockFile;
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
    FileDescriptor file(openWithoutWaiting(path, flags));
    if (!file.isOpen()) {
        throw PortError(withSystemReason(path, errno));
    }
    requireRegular(file, path, status);
    return file;
}

FileDescriptor openOrCreateRegularFile(const std::string& path, int flags, struct stat& status) {
    FileDescriptor file(openWithoutWaiting(path, flags));
    int error = errno;
    if (!file.isOpen() && error == ENOENT) {
        // O_EXCL creates no file where a dangling symbolic link points, whatever it points at.
        file = FileDescriptor(openWithoutWaiting(path, flags | O_CREAT | O_EXCL));
        error = errno;
        if (!file.isOpen() && error == EEXIST && isSymbolicLink(path)) {
            throw PortError(path + ": a symbolic link to a missing file");
        }
    }
    if (!file.isOpen()) {
        throw PortError(withSystemReason(path, error));
    }
    requireRegular(file, path, status);
    return file;
}

void lockForThisPanel(const FileDescriptor& file, const std::string& path) {
    if (!lockExclusively(file, path)) {
        const auto holder = lockHolder(path);
        throw PortBusy(inUse(path, holder ? processNamed(*holder) : ""), path);
    }
}

FileDescriptor takeLockFile(const std::string& lockPath, const std::string& port) {
    struct stat status {};
    FileDescriptor lockFile = openLockFile(lockPath, status);
    if (!lockExclusively(lockFile, lockPath)) {
        throw PortBusy(inUse(port, holderIn(lockFile)), lockPath);
    }
    leaveProcessNumber(lockFile, status);
    return lockFile;
}

}  // namespace fm

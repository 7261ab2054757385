#include "port/LockedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <thread>

#include "port/Keeper.h"
#include "port/PortError.h"
#include "posix/LockHolder.h"
#include "posix/RegularFile.h"
#include "posix/SystemError.h"

namespace fm {

namespace {

using Clock = std::chrono::steady_clock;

// How often a lock held by a keeper is tried again.
constexpr std::chrono::milliseconds kLockRetryInterval{10};

// Whether process `pid` is a panel that runs. A panel that died (gone, or a zombie not reaped
// yet) holds its lock only through its keeper, which lets go once the radio is off; a command
// lets go once it has acted.
bool runsPanel(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(status, line);
    // "PID (NAME) STATE ...", where the name may hold parentheses of its own.
    const auto nameStart = line.find('(');
    const auto nameEnd = line.rfind(')');
    if (nameStart == std::string::npos || nameEnd == std::string::npos ||
        nameEnd + 2 >= line.size()) {
        return false;
    }
    const char state = line[nameEnd + 2];
    const std::string name = line.substr(nameStart + 1, nameEnd - nameStart - 1);
    return state != 'Z' && state != 'X' && name != kKeeperName && name != kCommandName;
}

// Locks `file` at `path` for this panel; false at once when a running panel holds it, and when
// any other holder still holds it after kKeeperPatience. Every other holder is waited for: a
// keeper, a command, and one the kernel does not name, as one that let go before it could be
// named. The patience starts again whenever the holder changes, so that each of a queue of
// commands has its turn.
bool lockExclusively(const FileDescriptor& file, const std::string& path) {
    std::optional<pid_t> waitedFor;
    auto deadline = Clock::now() + kKeeperPatience;
    for (;;) {
        if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (errno != EWOULDBLOCK) {
            throw portErrorFor(path, errno);
        }
        const std::optional<pid_t> holder = lockHolder(path);
        if (holder && runsPanel(*holder)) {
            return false;
        }
        if (holder != waitedFor) {
            waitedFor = holder;
            deadline = Clock::now() + kKeeperPatience;
        } else if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kLockRetryInterval);
    }
}

std::string inUse(const std::string& port, const std::string& holder) {
    return "The port is in use by another panel (" + port + holder + ")";
}

// ", process N" for the holder of the lock on `path` that the kernel names, or "".
std::string holderNamed(const std::string& path) {
    const auto holder = lockHolder(path);
    return holder ? ", process " + std::to_string(*holder) : std::string();
}

// The process number is a courtesy to whoever looks at the file, not part of the lock: a disk too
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

// The open `file` at `path`, with what fstat says of it in `status`.
FileDescriptor regularOrRefused(RegularFile& file, const std::string& path, struct stat& status) {
    if (file.failure() == RegularFile::Failure::NotRegular) {
        throw PortError(path + ": not a regular file");
    }
    if (file.failure() != RegularFile::Failure::None) {
        throw portErrorFor(path, file.error());
    }
    status = file.status();
    return file.release();
}

bool isFailedOpen(const RegularFile& file, int error) {
    return file.failure() == RegularFile::Failure::Open && file.error() == error;
}

bool isSymbolicLink(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// A lock file is written to, so it must be the user's own: never a file that a planted link
// leads to, nor one that another user put in its place. `error` is the errno of the open that
// refused it, if one did.
[[noreturn]] void refuseLockFile(const std::string& lockPath, const std::string& what,
                                 int error = 0) {
    throw PortError(lockPath + ": " + what + "; the lock file must be a regular file of your own",
                    error);
}

FileDescriptor openLockFile(const std::string& lockPath, struct stat& status) {
    RegularFile lockFile(AT_FDCWD, lockPath, O_RDWR | O_CREAT | O_NOFOLLOW);
    if (isFailedOpen(lockFile, ELOOP) && isSymbolicLink(lockPath)) {
        refuseLockFile(lockPath, "a symbolic link", ELOOP);
    }
    FileDescriptor opened = regularOrRefused(lockFile, lockPath, status);
    if (status.st_uid != ::geteuid()) {
        refuseLockFile(lockPath, "another user's file");
    }
    return opened;
}

}  // namespace

FileDescriptor openLocked(const std::string& path, int flags, DeniedAdvice advice) {
    FileDescriptor file(::open(path.c_str(), flags | O_CLOEXEC, 0666));
    if (const int error = errno; !file.isOpen()) {
        const std::string reason = withSystemReason(path, error);
        throw PortError(advice && error == EACCES ? reason + " (" + advice(path) + ")" : reason,
                        error);
    }
    // Locking before anything else matters for ppdev: PPCLAIM would block behind the other
    // panel instead of failing.
    if (!lockExclusively(file, path)) {
        throw PortBusy(inUse(path, ""), path, EWOULDBLOCK);
    }
    return file;
}

FileDescriptor openRegularFile(const std::string& path, int flags, struct stat& status) {
    RegularFile file(AT_FDCWD, path, flags);
    return regularOrRefused(file, path, status);
}

FileDescriptor openOrCreateRegularFile(const std::string& path, int flags, struct stat& status) {
    RegularFile file(AT_FDCWD, path, flags);
    if (isFailedOpen(file, ENOENT)) {
        // O_EXCL creates no file where a dangling symbolic link points, whatever it points at.
        file = RegularFile(AT_FDCWD, path, flags | O_CREAT | O_EXCL);
        if (isFailedOpen(file, EEXIST) && isSymbolicLink(path)) {
            throw PortError(path + ": a symbolic link to a missing file", EEXIST);
        }
    }
    return regularOrRefused(file, path, status);
}

void lockForThisPanel(const FileDescriptor& file, const std::string& path) {
    if (!lockExclusively(file, path)) {
        throw PortBusy(inUse(path, holderNamed(path)), path, EWOULDBLOCK);
    }
}

bool awaitLetGo(const std::string& path, pid_t holder) {
    const auto deadline = Clock::now() + kKeeperPatience;
    while (lockHolder(path) == holder) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kLockRetryInterval);
    }
    return true;
}

FileDescriptor takeLockFile(const std::string& lockPath, const std::string& port) {
    struct stat status {};
    FileDescriptor lockFile = openLockFile(lockPath, status);
    if (!lockExclusively(lockFile, lockPath)) {
        throw PortBusy(inUse(port, holderNamed(lockPath)), lockPath, EWOULDBLOCK);
    }
    leaveProcessNumber(lockFile, status);
    return lockFile;
}

}  // namespace fm

#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <string>

#include "posix/FileDescriptor.h"

namespace fm {

// How long a start waits for each holder of a lock that is no running panel: the keeper of a
// panel that died lets go once it has switched the radio off, a command once it has acted.
inline constexpr std::chrono::milliseconds kKeeperPatience{2000};

// The name a command-line action's process takes while it holds the port for a few
// milliseconds, so that a panel starting meanwhile waits for it rather than give way.
inline constexpr char kCommandName[] = "fm-command";

// What lets a user open the file at `path` that they may not open: the system's reason alone
// leaves them without a way out.
using DeniedAdvice = std::string (*)(const std::string& path);

// Opens `path` and takes an exclusive advisory lock on it, so that two panels never share a
// port: throws PortBusy at once when a running panel holds it, and when any other holder (a
// keeper, a command, one the kernel does not name) still does after kKeeperPatience, which starts
// again whenever the holder changes; PortError for any other failure, with `advice` after the
// system's reason when the open is denied. The holder is the one the kernel names (lockHolder).
FileDescriptor openLocked(const std::string& path, int flags, DeniedAdvice advice = nullptr);

// Opens `path` without ever waiting on it, or taking a terminal for the panel's own, and refuses
// anything but a regular file: a FIFO, a socket or a device in its place would hang the panel or
// feed it without end. `status` receives what fstat says of the open file. Throws PortError
// naming the path.
FileDescriptor openRegularFile(const std::string& path, int flags, struct stat& status);

// openRegularFile, creating the file when there is none; but never where a dangling symbolic
// link points, which is refused as one.
FileDescriptor openOrCreateRegularFile(const std::string& path, int flags, struct stat& status);

// Takes an exclusive advisory lock on the open `file` at `path` without waiting, for the life of
// the descriptor. Throws PortBusy naming `path` and the process that holds the lock, which the
// kernel names, whatever name that process opened the file by; PortError for any other failure.
void lockForThisPanel(const FileDescriptor& file, const std::string& path);

// Takes the lock file `lockPath` that stands for the port `port`, creating it; it is never
// removed, so that it goes on guarding the port when the port's own file is deleted or replaced.
// Throws PortBusy naming the holder as lockForThisPanel() does, and waits for a keeper as
// openLocked() does. The holder leaves its process number in it for whoever looks at the file;
// a panel asks the kernel instead, whose answer cannot be stale. The lock file must be a regular
// file of the user's own, no symbolic link; it is never truncated, nor written beyond its
// process number. PortError for any other failure.
FileDescriptor takeLockFile(const std::string& lockPath, const std::string& port);

// Waits while the process `holder`, a panel that is ending, still holds the lock on `path`, for
// kKeeperPatience at most; false where it holds it still.
bool awaitLetGo(const std::string& path, pid_t holder);

}  // namespace fm

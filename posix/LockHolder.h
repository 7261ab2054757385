#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace fm {

// The process that holds an flock() on the file at `path`, as the kernel's lock table names it:
// the one that took the lock, as /proc/locks lists it, also once that process is gone and a child
// that inherited its open file (a keeper) holds the lock on. In a pid namespace of a sandbox's,
// /proc/locks leaves out a lock whose taker is gone; the holder is then the process whose open
// file carries the lock, as its /proc/PID/fdinfo lists it. Nothing when the file is missing or
// nobody holds a lock on it.
std::optional<pid_t> lockHolder(const std::string& path);

}  // namespace fm

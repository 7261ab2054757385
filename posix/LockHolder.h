#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace fm {

// The process that holds an flock() on the file at `path`, as the kernel lists it in
// /proc/locks; nothing when the file is missing or nobody holds a lock on it.
std::optional<pid_t> lockHolder(const std::string& path);

}  // namespace fm

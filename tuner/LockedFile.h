#pragma once

#include <string>

#include "FileDescriptor.h"

namespace fm {

// Opens `path` and takes an exclusive advisory lock on it without waiting, so that two panels
// never share a port: throws PortBusy when another panel holds it, PortError for any other
// failure.
FileDescriptor openLocked(const std::string& path, int flags);

}  // namespace fm

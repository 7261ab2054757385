#pragma once

#include <string>

#include "posix/SystemError.h"

namespace fm {

// The port could not be reached or an access to it failed.
class PortError : public SystemError {
public:
    using SystemError::SystemError;
};

// "<what>: <the system's reason for errno `error`>", keeping `error`.
inline PortError portErrorFor(const std::string& what, int error) {
    return PortError(withSystemReason(what, error), error);
}

// Another panel already holds the port; a second one must not interleave its writes.
class PortBusy final : public PortError {
public:
    // `lockedFile` is the file by which the other holder keeps the port; `error` the errno of
    // the lock that was refused, if one was.
    PortBusy(const std::string& message, const std::string& lockedFile, int error = 0)
        : PortError(message, error), path_(lockedFile) {}

    // The file that the other holder keeps locked: the way to find that panel.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace fm

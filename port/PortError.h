#pragma once

#include <stdexcept>
#include <string>

namespace fm {

// The port could not be reached or an access to it failed.
class PortError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Another panel already holds the port; a second one must not interleave its writes.
class PortBusy : public PortError {
public:
    // `lockedFile` is the file by which the other holder keeps the port.
    PortBusy(const std::string& message, const std::string& lockedFile)
        : PortError(message), path_(lockedFile) {}

    // The file that the other holder keeps locked: the way to find that panel.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The setting names no port this program knows.
class PortSettingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace fm

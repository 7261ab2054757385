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
    // `lockedFile` is what the other panel holds locked; `holder` says who that is, as ", process
    // N", or nothing where that cannot be told.
    PortBusy(const std::string& port, const std::string& lockedFile, const std::string& holder = {})
        : PortError("The port is in use by another panel (" + port + holder + ")"),
          path_(lockedFile) {}

    // The file that the other panel holds locked: the way to find that panel.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// FM_PORT names no port this program knows.
class PortSettingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace fm

#pragma once

#include <stdexcept>

namespace fm {

// The port could not be reached or an access to it failed.
class PortError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Another panel already holds the port; a second one must not interleave its writes.
class PortBusy : public PortError {
public:
    using PortError::PortError;
};

// The setting names no port this program knows.
class PortSettingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace fm

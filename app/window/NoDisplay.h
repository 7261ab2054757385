#pragma once

#include <stdexcept>
#include <string>

namespace fm {

// No window system answers that the panel's window could open on; `reason` says which displays
// were looked for: "set DISPLAY or WAYLAND_DISPLAY", "the X display :7 (DISPLAY) does not
// answer".
class NoDisplay final : public std::runtime_error {
public:
    explicit NoDisplay(const std::string& reason) : std::runtime_error("no display: " + reason) {}
};

}  // namespace fm

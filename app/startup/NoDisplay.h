#pragma once

#include <stdexcept>

namespace fm {

// No window system answers that the panel's window could open on.
class NoDisplay final : public std::runtime_error {
public:
    NoDisplay() : std::runtime_error("no display: set DISPLAY or WAYLAND_DISPLAY") {}
};

}  // namespace fm

#pragma once

#include <cstdint>

namespace fm {

// The control register's bytes that switch the board on and off: the tuning logic and the
// keeper, which switches off without it, write the same ones.
inline constexpr std::uint8_t kControlOn = 0;
// Bit 1 of the control register (Auto Linefeed) switches the board off.
inline constexpr std::uint8_t kControlOff = 2;

}  // namespace fm

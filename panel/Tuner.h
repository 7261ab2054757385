#pragma once

#include <cstdint>
#include <optional>

#include "port/Port.h"

namespace fm {

inline constexpr int kSliderMin = 1;
inline constexpr int kSliderMax = 255;

// The slider position that shows `station`: 255 - station in 32-bit two's complement, before
// the slider clamps it into 1 to 255.
int sliderPositionFor(std::int32_t station);
// The station that slider position `position` (1 to 255) tunes.
std::int32_t stationAt(int position);

// The tuning and on/off logic of the board. Position 1 of the slider is tuning byte 254 (99 MHz),
// position 255 is byte 0 (108 MHz).
class Tuner final {
public:
    explicit Tuner(Port& port) : port_(port) {}

    // The tuning byte of the station shown; the data register receives its low byte.
    std::int32_t tuneValue = 0;
    // 0 is on, anything else off.
    std::int32_t radioOff = 0;

    // The slider stands at `position` (1 to 255): tune the board there.
    void followSlider(int position);
    // Makes `station` the tuned one and returns the slider position to assign; the slider's
    // change then writes the port if the position moves.
    int tuneTo(std::int32_t station);
    // "OFF/ON".
    void toggleRadio();

    void switchOn();
    void switchOff();
    // The tuning byte latched in the data register, normally by an earlier run.
    std::uint8_t latchedStation();
    // Takes the on/off state from the control register's read-back.
    void readOnOffState();

    // What the registers hold as far as this program knows: the last byte it wrote to each, or,
    // where it wrote none, the byte it read there; 0 before either.
    std::uint8_t dataHeld() const { return dataHeld_.value_or(0); }
    std::uint8_t controlHeld() const { return controlHeld_.value_or(0); }

private:
    // A write that fails leaves the byte that was there.
    void write(Register reg, std::uint8_t value);
    std::uint8_t read(Register reg);
    std::optional<std::uint8_t>& held(Register reg);

    Port& port_;
    std::optional<std::uint8_t> dataHeld_;
    std::optional<std::uint8_t> controlHeld_;
};

}  // namespace fm

#pragma once

#include <cstdint>

#include "port/Port.h"

namespace fm {

inline constexpr int kSliderMin = 1;
inline constexpr int kSliderMax = 255;

// The slider position that shows `station`: 255 - station in 32-bit two's complement, before
// the slider clamps it into 1 to 255.
int sliderPositionFor(std::int32_t station);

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

private:
    Port& port_;
};

}  // namespace fm

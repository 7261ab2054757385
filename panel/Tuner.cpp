#include "panel/Tuner.h"

#include "port/OnOff.h"

namespace fm {

int sliderPositionFor(std::int32_t station) {
    return static_cast<std::int32_t>(std::uint32_t{kSliderMax} -
                                     static_cast<std::uint32_t>(station));
}

void Tuner::followSlider(int position) {
    tuneValue = kSliderMax - position;
    port_.write(Register::Data, static_cast<std::uint8_t>(tuneValue));
}

int Tuner::tuneTo(std::int32_t station) {
    tuneValue = station;
    return sliderPositionFor(station);
}

void Tuner::toggleRadio() {
    const bool switchingOff = radioOff == 0;
    port_.write(Register::Control, switchingOff ? kControlOff : kControlOn);
    radioOff = switchingOff ? 1 : 0;
}

void Tuner::switchOn() {
    // radioOff is left alone: start-up takes it from the register's read-back afterwards.
    port_.write(Register::Control, kControlOn);
}

void Tuner::switchOff() {
    // Only the end of the panel switches off this way, and radioOff stays as it was: the panel
    // ends with this write, and whoever follows it until then sees the radio as the user left it.
    port_.write(Register::Control, kControlOff);
}

std::uint8_t Tuner::latchedStation() {
    return port_.read(Register::Data);
}

void Tuner::readOnOffState() {
    // Only the off bit counts: on many ports the unused control bits read back as ones, and the
    // radio that was just switched on must not count as off.
    radioOff = port_.read(Register::Control) & kControlOff;
}

}  // namespace fm

#include "panel/Tuner.h"

#include "port/OnOff.h"

namespace fm {

int sliderPositionFor(std::int32_t station) {
    return static_cast<std::int32_t>(std::uint32_t{kSliderMax} -
                                     static_cast<std::uint32_t>(station));
}

std::int32_t stationAt(int position) {
    return kSliderMax - position;
}

void Tuner::followSlider(int position) {
    tuneValue = stationAt(position);
    write(Register::Data, static_cast<std::uint8_t>(tuneValue));
}

int Tuner::tuneTo(std::int32_t station) {
    tuneValue = station;
    return sliderPositionFor(station);
}

void Tuner::toggleRadio() {
    const bool switchingOff = radioOff == 0;
    write(Register::Control, switchingOff ? kControlOff : kControlOn);
    radioOff = switchingOff ? 1 : 0;
}

void Tuner::switchOn() {
    // radioOff is left alone: start-up takes it from the register's read-back afterwards.
    write(Register::Control, kControlOn);
}

void Tuner::switchOff() {
    // Only the end of the panel switches off this way, and radioOff stays as it was: the panel
    // ends with this write, and whoever follows it until then sees the radio as the user left it.
    write(Register::Control, kControlOff);
}

std::uint8_t Tuner::latchedStation() {
    return read(Register::Data);
}

void Tuner::readOnOffState() {
    // Only the off bit counts: on many ports the unused control bits read back as ones, and the
    // radio that was just switched on must not count as off.
    radioOff = read(Register::Control) & kControlOff;
}

void Tuner::write(Register reg, std::uint8_t value) {
    port_.write(reg, value);
    held(reg) = value;
}

std::uint8_t Tuner::read(Register reg) {
    const std::uint8_t value = port_.read(reg);
    // A register may read back other than it was written (the control register's unused bits
    // read as ones on many ports): once written, it holds what was written.
    held(reg) = held(reg).value_or(value);
    return value;
}

std::optional<std::uint8_t>& Tuner::held(Register reg) {
    return reg == Register::Data ? dataHeld_ : controlHeld_;
}

}  // namespace fm

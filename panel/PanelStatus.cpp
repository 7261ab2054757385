#include "panel/PanelStatus.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "panel/Panel.h"

namespace fm {

namespace {

// The preset of the station that plays: the one shown where the port plays the station at the
// slider, else the one that holds what the port plays (a write that failed left another).
int presetOnPort(const Panel& panel, int position) {
    return position == panel.position() ? panel.presetShown()
                                        : panel.presetHolding(panel.stationOnPort());
}

}  // namespace

std::string decimalMegahertz(double mhz) {
    std::array<char, 32> text{};
    // to_chars writes no terminator, so end.ptr marks where the text stops.
    const auto end =
        std::to_chars(text.data(), text.data() + text.size(), mhz, std::chars_format::fixed, 1);
    return std::string(text.data(), end.ptr);
}

std::string statusOf(const Panel& panel) {
    const int position =
        std::clamp(sliderPositionFor(panel.stationOnPort()), kSliderMin, kSliderMax);
    const int preset = presetOnPort(panel, position);
    return "radio=" + std::string(panel.controlLineOn() ? "on" : "off") + "\n" +
           "position=" + std::to_string(position) + "\n" +
           "station=" + std::to_string(panel.stationOnPort()) + "\n" +
           "frequency=" + decimalMegahertz(panel.stations().scale.at(position)) + "\n" +
           "preset=" + std::to_string(preset) + "\n" +
           "name=" + (preset != 0 ? panel.stations().names.of(preset) : std::string()) + "\n";
}

}  // namespace fm

/*
 * Renders a panel's state as key=value text, changing nothing in the panel.
 */
#include "panel/PanelStatus.h"

#include <array>
#include <charconv>

#include "panel/Panel.h"

namespace fm {

std::string decimalMegahertz(double mhz) {
    std::array<char, 32> text{};
    // to_chars writes no terminator, so end.ptr marks where the text stops.
    const auto end =
        std::to_chars(text.data(), text.data() + text.size(), mhz, std::chars_format::fixed, 1);
    return std::string(text.data(), end.ptr);
}

std::string statusOf(const Panel& panel) {
    const int preset = panel.presetShown();
    // An ended panel reads off, even if radioOff is still 0.
    const bool on = panel.radioOff() == 0 && !panel.ended();
    return "radio=" + std::string(on ? "on" : "off") + "\n" +
           "position=" + std::to_string(panel.position()) + "\n" +
           "station=" + std::to_string(panel.tuneValue() & 0xff) + "\n" +
           "frequency=" + decimalMegahertz(panel.frequency()) + "\n" +
           "preset=" + std::to_string(preset) + "\n" +
           "name=" + (preset != 0 ? panel.stations().names.of(preset) : std::string()) + "\n";
}

}  // namespace fm

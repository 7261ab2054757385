#pragma once

#include <array>
#include <string>

#include "presets/PresetFile.h"

namespace fm {

// A longer name is cut, so that a tooltip or a sound menu stays one line.
inline constexpr std::size_t kLongestStationName = 64;

// The names that the user gave the preset buttons' stations, in UTF-8; empty for none.
struct StationNames {
    std::array<std::string, kPresetCount> names;

    // The name of preset `slot` (1 to 9) as it is shown: "Preset N" where it has none, its first
    // 63 characters and "…" where it is longer than kLongestStationName characters.
    std::string of(int slot) const;
};

}  // namespace fm

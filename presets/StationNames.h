#pragma once

#include <array>
#include <string>

#include "presets/PresetFile.h"

namespace fm {

// The names that the user gave the preset buttons' stations, in UTF-8; empty for none.
struct StationNames {
    std::array<std::string, kPresetCount> names;

    // The name of preset `slot` (1 to 9) as the user gave it, whole, or "Preset N" where it has
    // none.
    std::string of(int slot) const;
};

}  // namespace fm

#pragma once

#include <cstdint>
#include <optional>

#include "presets/PresetFile.h"

namespace fm {

// The nine preset slots and memory mode, in which the preset buttons store instead of recall.
class StationMemory final {
public:
    PresetTable presets{};
    bool memoryMode = false;

    // Preset button for `slot` (1 to 9). In memory mode it stores `stationShown` and returns
    // nothing; otherwise it returns the slot's station to tune to.
    std::optional<std::int32_t> press(int slot, std::int32_t stationShown);
};

}  // namespace fm

/*
 * One array element serves both directions: memory mode writes it, otherwise it is read back.
 */
#include "presets/StationMemory.h"

namespace fm {

std::optional<std::int32_t> StationMemory::press(int slot, std::int32_t stationShown) {
    auto& stored = presets.at(static_cast<std::size_t>(slot - 1));
    if (memoryMode) {
        stored = stationShown;
        return std::nullopt;
    }
    return stored;
}

}  // namespace fm

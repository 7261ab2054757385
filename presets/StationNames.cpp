/*
 * Labels a slot counted from 1; at() throws for slot 0 or 10.
 */
#include "presets/StationNames.h"

namespace fm {

std::string StationNames::of(int slot) const {
    const std::string& name = names.at(static_cast<std::size_t>(slot - 1));
    return name.empty() ? "Preset " + std::to_string(slot) : name;
}

}  // namespace fm

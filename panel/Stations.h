#pragma once

#include "panel/FrequencyScale.h"
#include "presets/StationNames.h"

namespace fm {

// What the user says of the stations, beside the presets' numbers in data.ctf: the scale's
// frequencies and the presets' names.
struct Stations {
    FrequencyScale scale;
    StationNames names;
};

}  // namespace fm

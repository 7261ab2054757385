#pragma once

#include <string>
#include <string_view>

#include "panel/Stations.h"

namespace fm {

// The stations as the settings file's text `text` describes them, beside the port: the scale's
// ends in [Scale] (first=98.7, last=108.4: MHz with a decimal point, first below last) and the
// presets' names in [Stations] (1= to 9=, UTF-8 text). What it does not say keeps its default.
// Throws PortSettingError naming `file` and the key for a value it cannot take.
Stations stationsFrom(std::string_view text, const std::string& file);

// stationsFrom() the settings file, or the defaults where there is none.
Stations lookUpStations();

}  // namespace fm

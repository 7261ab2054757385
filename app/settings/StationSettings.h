#pragma once

#include "app/settings/Settings.h"
#include "panel/Stations.h"

namespace fm {

// The stations as `settings` describe them, beside the port: the scale's ends in [Scale]
// (first=98.7, last=108.4: MHz with a decimal point, from 60 to 120, first at least 1 MHz below
// last) and the presets' names in [Stations] (1= to 9=, UTF-8 text). What they do not say keeps
// its default. Throws PortSettingError naming the file and the key for a value it cannot take.
Stations stationsFrom(const Settings& settings);

}  // namespace fm

#pragma once

#include "app/settings/Settings.h"
#include "panel/Stations.h"

namespace fm {

// The stations as `settings` describe them, beside the port: the scale in [Scale], the
// frequencies measured at a few slider positions (128=103.2, first= and last= the ends 1= and
// 255=; MHz with a decimal point, from 60 to 120, each at least 1 MHz below the next), and the
// presets' names in [Stations] (1= to 9=, UTF-8 text). What they do not say keeps its default:
// a file that gives fewer than two points keeps the designed ends where it gives none. Throws
// PortSettingError naming the file and the key for a value it cannot take.
Stations stationsFrom(const Settings& settings);

}  // namespace fm

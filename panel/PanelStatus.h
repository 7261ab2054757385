#pragma once

#include <string>

namespace fm {

class Panel;

// The panel's state for scripts, one key=value line each, in this order: radio=on|off,
// position=P, station=S (the byte on the data register), frequency=F (MHz, one decimal, a
// decimal point in every locale), preset=N (0 where the station is no preset's) and name= (the
// preset's name, empty where it is no preset's).
std::string statusOf(const Panel& panel);

// MHz with one decimal and a decimal point, whatever the locale: "103.5".
std::string decimalMegahertz(double mhz);

}  // namespace fm

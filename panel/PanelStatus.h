#pragma once

#include <string>

namespace fm {

class Panel;

// What the port plays, for scripts, one key=value line each, in this order: radio=on|off (the
// control line as last written), station=S (the byte that the data register holds), position=P
// (the slider position that tunes it), frequency=F (that position's, MHz, one decimal, a decimal
// point in every locale), preset=N (the preset shown, 0 where the station is no preset's) and
// name= (that preset's name as the settings give it, whole; empty where there is no preset).
std::string statusOf(const Panel& panel);

// MHz with one decimal and a decimal point, whatever the locale: "103.5".
std::string decimalMegahertz(double mhz);

}  // namespace fm

#pragma once

#include <string>

namespace fm {

class Panel;

// What the port plays, for scripts, one key=value line each, in this order: radio=on|off (the
// control line as last written), position=P (the slider position that tunes S), station=S (the
// byte that the data register holds), frequency=F (P's, MHz, one decimal, a decimal point in
// every locale), preset=N (the preset shown, 0 where there is none) and name= (that preset's
// name as the settings give it, whole; empty where there is no preset).
std::string statusOf(const Panel& panel);

// MHz with one decimal and a decimal point, whatever the locale: "103.5".
std::string decimalMegahertz(double mhz);

}  // namespace fm

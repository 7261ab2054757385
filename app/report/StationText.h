#pragma once

#include <QString>

namespace fm {

class Panel;

// A frequency as a listener reads it: one decimal in the user's locale, "106.8 MHz".
QString frequencyText(double mhz);

// What plays: the name and frequency of the preset whose station is shown ("Radio Vilnius,
// 106.8 MHz"), or the frequency alone where the station is no preset's.
QString stationText(const Panel& panel);

// The name and frequency of the station stored in preset `slot`.
QString presetText(const Panel& panel, int slot);

// `text`, followed by " (off in N min)" while the sleep timer runs, N in whole minutes begun.
QString withSleepNote(const Panel& panel, const QString& text);

}  // namespace fm

#pragma once

#include <QString>

namespace fm {

class Panel;
struct StationNames;

// The name of preset `slot` as a text shows it: "Preset N" where it has none; its first 63
// characters and "…" where it is longer than 64; between U+2068 and U+2069 where it holds a
// right-to-left character or a bidirectional control, so that it cannot reorder the text around
// it; otherwise as the user wrote it.
QString nameInText(const StationNames& names, int slot);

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

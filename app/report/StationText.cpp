#include "app/report/StationText.h"

#include <QLocale>

#include "panel/Panel.h"

namespace fm {

namespace {

QString named(const Panel& panel, int slot, double mhz) {
    return QString::fromStdString(panel.stations().names.of(slot)) + ", " + frequencyText(mhz);
}

}  // namespace

QString frequencyText(double mhz) {
    return QLocale().toString(mhz, 'f', 1) + " MHz";
}

QString stationText(const Panel& panel) {
    const int preset = panel.presetShown();
    return preset != 0 ? named(panel, preset, panel.frequency()) : frequencyText(panel.frequency());
}

QString presetText(const Panel& panel, int slot) {
    return named(panel, slot, panel.presetFrequency(slot));
}

}  // namespace fm

/*
 * Builds the texts that describe a station from the panel's current state, holding nothing between
 * calls.
 */
#include "app/report/StationText.h"

#include <QLocale>

#include <algorithm>
#include <chrono>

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
    // Preset 0 means that the station shown belongs to no preset, so there is no name to put
    // first.
    const int preset = panel.presetShown();
    return preset != 0 ? named(panel, preset, panel.frequency()) : frequencyText(panel.frequency());
}

QString presetText(const Panel& panel, int slot) {
    return named(panel, slot, panel.presetFrequency(slot));
}

QString withSleepNote(const Panel& panel, const QString& text) {
    const auto& deadline = panel.sleepDeadline();
    if (!deadline) {
        return text;
    }
    // A deadline already past counts as zero, so the note never shows negative minutes.
    const auto left = std::max(*deadline - std::chrono::steady_clock::now(),
                               std::chrono::steady_clock::duration::zero());
    // Rounds up: 61 seconds left give 2 min, and 60 give 1.
    const auto minutes = std::chrono::ceil<std::chrono::minutes>(left).count();
    return text + QStringLiteral(" (off in %1 min)").arg(minutes);
}

}  // namespace fm

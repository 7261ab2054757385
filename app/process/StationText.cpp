#include "app/process/StationText.h"

#include <QLocale>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <chrono>

#include "panel/Panel.h"

namespace fm {

namespace {

// A longer name is cut, so that a tooltip or a sound menu stays one line.
constexpr int kLongestStationName = 64;

constexpr QChar kFirstStrongIsolate = u'\u2068';
constexpr QChar kPopDirectionalIsolate = u'\u2069';
constexpr char32_t kLeftToRightMark = U'\u200e';

// The name's first 63 characters as a reader sees them (grapheme clusters, so that a flag, a
// joined emoji or a letter with its accents stays whole) and "…", where it has more than 64.
QString cutToLength(const QString& name) {
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, name);
    qsizetype cut = 0;
    for (int count = 1; clusters.toNextBoundary() != -1; ++count) {
        if (count == kLongestStationName - 1) {
            cut = clusters.position();
        } else if (count > kLongestStationName) {
            return name.left(cut) + "…";
        }
    }
    return name;
}

bool opensIsolate(QChar::Direction direction) {
    return direction == QChar::DirLRI || direction == QChar::DirRLI || direction == QChar::DirFSI;
}

// A right-to-left character or a bidirectional control, which may reorder the text around it.
bool mayReorder(char32_t code) {
    switch (QChar::direction(code)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return true;
        default:
            return code == kLeftToRightMark;
    }
}

// The name between U+2068 and U+2069, so that it takes its own direction and leaves the text
// around it alone. The name's own isolates are closed before the last U+2069, and one that the
// name closes without opening closes an extra U+2068 of ours, never the one around it.
QString isolated(const QString& name) {
    qsizetype opened = 0;
    qsizetype closedUnopened = 0;
    for (const char32_t code : name.toUcs4()) {
        if (opensIsolate(QChar::direction(code))) {
            ++opened;
        } else if (code == kPopDirectionalIsolate.unicode()) {
            opened > 0 ? --opened : ++closedUnopened;
        }
    }
    return QString(closedUnopened + 1, kFirstStrongIsolate) + name +
           QString(opened + 1, kPopDirectionalIsolate);
}

QString named(const Panel& panel, int slot, double mhz) {
    return nameInText(panel.stations().names, slot) + ", " + frequencyText(mhz);
}

}  // namespace

QString nameInText(const StationNames& names, int slot) {
    const QString name = cutToLength(QString::fromStdString(names.of(slot)));
    const auto codes = name.toUcs4();
    return std::any_of(codes.begin(), codes.end(), mayReorder) ? isolated(name) : name;
}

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

QString withSleepNote(const Panel& panel, const QString& text) {
    const auto& deadline = panel.sleepDeadline();
    if (!deadline) {
        return text;
    }
    const auto left = std::max(*deadline - std::chrono::steady_clock::now(),
                               std::chrono::steady_clock::duration::zero());
    const auto minutes = std::chrono::ceil<std::chrono::minutes>(left).count();
    return text + QStringLiteral(" (off in %1 min)").arg(minutes);
}

}  // namespace fm

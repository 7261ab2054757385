#include "app/window/ScaleText.h"

#include <QFontMetricsF>

#include <cmath>

#include "app/process/StationText.h"
#include "panel/FrequencyScale.h"
#include "panel/Tuner.h"

namespace fm {

namespace {

// The text as it grows, mark by mark, measured in the font it is laid out in.
class MarkedText {
public:
    // `scaling` turns the label's pixels into the font's: the designed text's width in the font
    // over the label's.
    MarkedText(const QFont& font, double scaling, double width)
        : metrics_(font), scaling_(scaling), end_(width * scaling) {}

    // Puts `mark` centred at `centre`, where it keeps a blank from the mark before it and lies
    // within the label.
    void add(const QString& mark, double centre) {
        const double left = centre * scaling_ - metrics_.horizontalAdvance(mark) / 2;
        const int blanks = blanksToCover(left - metrics_.horizontalAdvance(text_));
        const QString placed = text_ + QString(blanks, u' ') + mark;
        if (blanks >= (text_.isEmpty() ? 0 : 1) && metrics_.horizontalAdvance(placed) <= end_) {
            text_ = placed;
        }
    }

    // The text, with blanks to the label's end: as wide as the designed text.
    QString padded() const {
        const double room = end_ - metrics_.horizontalAdvance(text_);
        return text_ + QString(static_cast<int>(std::floor(room / blank())), u' ');
    }

private:
    double blank() const { return metrics_.horizontalAdvance(u' '); }
    int blanksToCover(double distance) const {
        return static_cast<int>(std::lround(distance / blank()));
    }

    QFontMetricsF metrics_;
    double scaling_;
    double end_;
    QString text_;
};

// The frequency of a scale's end as the designed description names it: "99 MHz".
QString designedEnd(double mhz) {
    return QString::number(mhz, 'f', 0) + " MHz";
}

}  // namespace

QString scaleText(const FrequencyScale& scale, const std::function<double(double)>& handleCentre,
                  int width, const QFont& designed) {
    if (!scale.calibrated()) {
        return kDesignedScale;
    }
    const double designedWidth = QFontMetricsF(designed).horizontalAdvance(kDesignedScale);
    MarkedText text(designed, designedWidth / width, width);
    for (double mhz = std::ceil(scale.first()); mhz <= scale.last(); ++mhz) {
        text.add(QString::number(mhz, 'f', 0) + " MHz", handleCentre(scale.positionOf(mhz)));
    }
    return text.padded();
}

QString tuningDescription(const FrequencyScale& scale) {
    const auto end = scale.calibrated() ? frequencyText : designedEnd;
    return QStringLiteral("Tunes the radio from %1 (%2) to %3 (%4)")
        .arg(end(scale.first()))
        .arg(kSliderMin)
        .arg(end(scale.last()))
        .arg(kSliderMax);
}

}  // namespace fm

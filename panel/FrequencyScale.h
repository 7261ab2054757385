#pragma once

#include <vector>

namespace fm {

// A slider position and the frequency a listener measured there, in MHz.
struct ScalePoint {
    int position;
    double mhz;

    bool operator==(const ScalePoint&) const = default;
};

// The frequencies of the slider's positions, as the board plays them. The varicap that tunes
// the board does not follow the tuning byte in a straight line, so a user who measured theirs
// gives the frequency at a few positions: between them it is read in straight lines, and
// beyond the outermost ones the nearest line goes on. Without points it is the line that the
// window's scale was designed for, 99 MHz at the first position and 108 MHz at the last.
class FrequencyScale {
public:
    FrequencyScale() : FrequencyScale(kDesignedFirst, kDesignedLast) {}
    // `first` MHz at the first position, `last` at the last.
    FrequencyScale(double first, double last);
    // At least two points, their positions within the slider's range and rising, and so do
    // their frequencies.
    explicit FrequencyScale(std::vector<ScalePoint> points);

    // The frequency in MHz under slider position `position` (kSliderMin to kSliderMax).
    double at(int position) const;
    // The frequencies under the slider's ends.
    double first() const;
    double last() const;
    // The slider position whose frequency lies nearest `mhz`, within the slider's range.
    int positionNearest(double mhz) const;
    // Whether `mhz` lies on a position: within half a step beyond either end at most.
    bool reaches(double mhz) const;
    // The position, between two whole ones, where the scale gives `mhz`.
    double positionOf(double mhz) const;

    // Whether the scale is another than the designed one.
    bool calibrated() const;
    const std::vector<ScalePoint>& points() const { return points_; }

private:
    static constexpr double kDesignedFirst = 99.0;
    static constexpr double kDesignedLast = 108.0;

    // At a position between whole ones, or beyond the slider's ends.
    double along(double position) const;

    std::vector<ScalePoint> points_;
};

}  // namespace fm

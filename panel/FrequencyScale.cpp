#include "panel/FrequencyScale.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "panel/Tuner.h"

namespace fm {

namespace {

// The two points whose line gives the scale at `x`: those on either side of it, or beyond the
// outermost points the two nearest. `ofPoint` says what `x` is: a point's position or its
// frequency.
template <typename Key>
std::pair<ScalePoint, ScalePoint> segmentAround(const std::vector<ScalePoint>& points, double x,
                                                Key ofPoint) {
    const auto above = std::upper_bound(
        points.begin() + 1, points.end() - 1, x,
        [&](double value, const ScalePoint& point) { return value < ofPoint(point); });
    return {*std::prev(above), *above};
}

}  // namespace

FrequencyScale::FrequencyScale(double first, double last)
    : FrequencyScale(std::vector<ScalePoint>{{kSliderMin, first}, {kSliderMax, last}}) {}

FrequencyScale::FrequencyScale(std::vector<ScalePoint> points) : points_(std::move(points)) {}

double FrequencyScale::along(double position) const {
    const auto [below, above] =
        segmentAround(points_, position, [](const ScalePoint& point) { return point.position; });
    return below.mhz + (above.mhz - below.mhz) * (position - below.position) /
                           (above.position - below.position);
}

double FrequencyScale::at(int position) const {
    return along(position);
}

double FrequencyScale::first() const {
    return at(kSliderMin);
}

double FrequencyScale::last() const {
    return at(kSliderMax);
}

double FrequencyScale::positionOf(double mhz) const {
    const auto [below, above] =
        segmentAround(points_, mhz, [](const ScalePoint& point) { return point.mhz; });
    return below.position +
           (above.position - below.position) * (mhz - below.mhz) / (above.mhz - below.mhz);
}

int FrequencyScale::positionNearest(double mhz) const {
    // Between two whole positions the frequency runs in a straight line.
    const double nearest = std::round(positionOf(mhz));
    return static_cast<int>(std::clamp(nearest, double(kSliderMin), double(kSliderMax)));
}

bool FrequencyScale::reaches(double mhz) const {
    return mhz >= along(kSliderMin - 0.5) && mhz <= along(kSliderMax + 0.5);
}

bool FrequencyScale::calibrated() const {
    return points_ != FrequencyScale().points_;
}

}  // namespace fm

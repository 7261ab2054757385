/*
 * Converts between slider positions and megahertz by linear interpolation between the scale's two
 * ends.
 */
#include "panel/FrequencyScale.h"

#include <algorithm>
#include <cmath>

#include "panel/Tuner.h"

namespace fm {

namespace {

constexpr int kSteps = kSliderMax - kSliderMin;

}  // namespace

double FrequencyScale::at(int position) const {
    return first + (last - first) * (position - kSliderMin) / kSteps;
}

double FrequencyScale::step() const {
    return (last - first) / kSteps;
}

int FrequencyScale::positionNearest(double mhz) const {
    const double steps = std::round((mhz - first) / step());
    // Clamped while still a double, since casting an out-of-range double to int is undefined.
    return kSliderMin + static_cast<int>(std::clamp(steps, 0.0, double(kSteps)));
}

}  // namespace fm

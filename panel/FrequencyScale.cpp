#include "panel/FrequencyScale.h"

#include "panel/Tuner.h"

namespace fm {

namespace {

constexpr int kSteps = kSliderMax - kSliderMin;

}  // namespace

double FrequencyScale::at(int position) const {
    return first + (last - first) * (position - kSliderMin) / kSteps;
}

}  // namespace fm

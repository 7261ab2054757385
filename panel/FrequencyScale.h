#pragma once

namespace fm {

// The frequencies printed on the window's scale, read off it linearly: `first` MHz under the
// slider's first position, `last` MHz under its last. The board is not calibrated; a user who
// has measured theirs moves the two ends.
struct FrequencyScale {
    double first = 99.0;
    double last = 108.0;

    // The frequency in MHz under slider position `position` (kSliderMin to kSliderMax).
    double at(int position) const;
    // The width of one slider step, in MHz.
    double step() const;
    // The slider position whose frequency lies nearest `mhz`, within the slider's range.
    int positionNearest(double mhz) const;
};

}  // namespace fm

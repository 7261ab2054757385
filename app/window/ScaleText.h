#pragma once

#include <QFont>
#include <QString>

#include <functional>

namespace fm {

class FrequencyScale;

// The scale's caption as designed, character for character: the runs of blanks place each
// frequency under its stretch of the slider.
inline constexpr char kDesignedScale[] =
    "    99 MHz   100 MHz  101 MHz  102 MHz   103 MHz  104 MHz   105 MHz  106 MHz  107 MHz   "
    "108 MHz";

// The text of the label under the slider, `width` pixels wide, for `scale`: the designed one
// where the scale is not calibrated. Else the marks of the whole MHz on it ("99 MHz"), each
// centred at `handleCentre` of the position where the scale gives its frequency (a position
// between whole ones, the centre in the label's pixels), set apart with blanks as the designed
// text is; a mark that would run into the one before it, or past the label's ends, is left out.
// Laid out in `designed`, as wide as the designed text is in it, so that the search for the
// stretch at which it fits `width` condenses the one text as much as the other.
QString scaleText(const FrequencyScale& scale, const std::function<double(double)>& handleCentre,
                  int width, const QFont& designed);

// What the slider says it does, naming the scale's ends.
QString tuningDescription(const FrequencyScale& scale);

}  // namespace fm

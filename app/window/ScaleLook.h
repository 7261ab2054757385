#pragma once

#include <QFont>
#include <QSize>
#include <QString>

namespace fm {

// The label of the frequency scale: `text` in the window's font, condensed where the stand-in
// font is wider than the designed one, so that each frequency stays under its stretch of the
// slider.
struct ScaleLook {
    QFont font;
    QSize size;
};

// The look for the window's first frame: `text` at the widest stretch of `designed` at which it
// fits `width`. The search for that stretch measures the text at a few stretches, and each loads
// a font of its own, at a cost near that of the rest of the window. So the stretch found is kept
// in the user's cache, and a later start takes it at once where it still fits, with the one font
// it draws with; else it searches.
ScaleLook scaleLook(const QString& text, int width, const QFont& designed);

// The look that the search finds, for once the window is on the screen: it keeps the stretch in
// the cache where the cache holds another, and corrects a kept one that a change of the fonts
// made narrower than it need be.
ScaleLook searchedScaleLook(const QString& text, int width, const QFont& designed);

}  // namespace fm

#pragma once

#include <QIcon>

namespace fm {

// The window's icon: fmpanel.svg as drawn when the panel was built (tools/render-window-icon), at
// each side of the window's _NET_WM_ICON. The pixels are shown where they lie in the program
// file: neither the icon theme, whose index Qt parses at every start, nor Qt's SVG renderer is
// loaded.
QIcon windowIcon();

}  // namespace fm

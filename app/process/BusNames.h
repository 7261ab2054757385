#pragma once

#include <QString>

namespace fm {

// The name the panel takes on the session bus; a second panel, on another port, takes
// mprisInstanceName() of its process instead.
inline constexpr char kMprisBusName[] = "org.mpris.MediaPlayer2.fm";
inline constexpr char kMprisObjectPath[] = "/org/mpris/MediaPlayer2";
inline constexpr char kMprisRootInterface[] = "org.mpris.MediaPlayer2";
inline constexpr char kMprisPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
// The project's own interface on the same object, for the command line's actions.
inline constexpr char kPanelInterface[] = "fm.Panel";
// The installed desktop file, fmpanel.desktop, without its extension.
inline constexpr char kDesktopEntry[] = "fmpanel";

QString mprisInstanceName(qint64 pid);

}  // namespace fm

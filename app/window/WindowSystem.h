#pragma once

#include <QString>

#include <optional>

namespace fm {

// The window system that the command line chose: Qt's -platform and -display, which come before
// QT_QPA_PLATFORM and DISPLAY.
struct ChosenDisplay {
    std::optional<QString> platform;
    std::optional<QString> display;
};

// Finds the window system that the window will open on, before the application object is made:
// where Qt's platform plugin finds none, it ends the process with an abort. The platform that
// the user chose (-platform, QT_QPA_PLATFORM) must answer; where none is chosen, the panel runs
// through an X display that answers (XWayland's in a Wayland session, where stay-on-top and the
// placing of windows work as on X), else natively on a Wayland compositor, and sets
// QT_QPA_PLATFORM to that for the application object. Throws NoDisplay where nothing answers,
// naming each display that was named and did not answer, or else the variables to set.
void findWindowSystem(const ChosenDisplay& chosen);

}  // namespace fm

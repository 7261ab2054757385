#pragma once

#include <QString>

class QWidget;

namespace fm {

// Gives `window` the focus, handing a Wayland compositor `activationToken` where one is given:
// without it a compositor gives no window the focus; X needs none, and it may be empty.
void activateWithToken(QWidget& window, const QString& activationToken);

// Brings the message box that waits for an answer to the front, with the focus; false where no
// box waits. A start-up box waits before there is a window to bring with it.
bool bringMessageToFront(const QString& activationToken);

}  // namespace fm

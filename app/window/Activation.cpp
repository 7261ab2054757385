#include "app/window/Activation.h"

#include <QApplication>
#include <QWidget>

namespace fm {

namespace {

// The variable in which Qt's Wayland plugin looks for the token of a window's activation.
constexpr char kActivationTokenVariable[] = "XDG_ACTIVATION_TOKEN";

}  // namespace

void activateWithToken(QWidget& window, const QString& activationToken) {
    // Qt's Wayland plugin hands the compositor the token it finds in the environment at the
    // window's activation, and takes it out again; under a compositor without activation
    // (weston) it leaves it there, and it is taken out here, so that no later activation hands
    // on a token that was meant for this one.
    const bool handed =
        !activationToken.isEmpty() && QGuiApplication::platformName().startsWith("wayland");
    if (handed) {
        qputenv(kActivationTokenVariable, activationToken.toUtf8());
    }
    window.activateWindow();
    if (handed) {
        qunsetenv(kActivationTokenVariable);
    }
}

bool bringMessageToFront(const QString& activationToken) {
    QWidget* box = QApplication::activeModalWidget();
    if (!box) {
        return false;
    }
    box->raise();
    activateWithToken(*box, activationToken);
    return true;
}

}  // namespace fm

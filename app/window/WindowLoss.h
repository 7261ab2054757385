#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <functional>

class QWidget;

namespace fm {

// Tells when another X client destroys the native window of `window` (XDestroyWindow, as
// `xdotool windowclose` does, or a window manager or tool gone wrong): Qt's xcb platform hears
// the DestroyNotify but does nothing with it, and would run on without a window. A child of
// `window`, it watches as long as the window lives.
class WindowLoss final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    WindowLoss(QWidget& window, std::function<void()> lost);
    ~WindowLoss() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void noticeDestroyed(quint32 windowId);

    const QWidget& window_;
    std::function<void()> lost_;
};

}  // namespace fm

#include "app/window/WindowLoss.h"

#include <QCoreApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <utility>

namespace fm {

WindowLoss::WindowLoss(QWidget& window, std::function<void()> lost)
    : QObject(&window), window_(window), lost_(std::move(lost)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowLoss::~WindowLoss() {
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool WindowLoss::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    // The top bit of an event's type marks one that another client sent.
    if (eventType == "xcb_generic_event_t" &&
        (static_cast<const xcb_generic_event_t*>(message)->response_type & ~0x80) ==
            XCB_DESTROY_NOTIFY) {
        noticeDestroyed(static_cast<const xcb_destroy_notify_event_t*>(message)->window);
    }
    return false;
}

void WindowLoss::noticeDestroyed(quint32 windowId) {
    // A native window that Qt itself destroys is no longer the widget's when its DestroyNotify
    // comes.
    if (windowId == window_.internalWinId()) {
        lost_();
    }
}

}  // namespace fm

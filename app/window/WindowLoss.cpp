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
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    // The top bit of the type marks an event that another client sent.
    switch (static_cast<const xcb_generic_event_t*>(message)->response_type & ~0x80) {
        case 0:
            return isLost(static_cast<const xcb_generic_error_t*>(message)->resource_id);
        case XCB_DESTROY_NOTIFY:
            noticeDestroyed(static_cast<const xcb_destroy_notify_event_t*>(message)->window);
            return false;
        default:
            return false;
    }
}

bool WindowLoss::isLost(quint32 windowId) const {
    return lostId_ != 0 && windowId == lostId_;
}

void WindowLoss::noticeDestroyed(quint32 windowId) {
    // Qt destroys a native window of its own only as the widget goes, which takes this along.
    if (lostId_ == 0 && windowId == window_.internalWinId()) {
        lostId_ = windowId;
        lost_();
    }
}

}  // namespace fm

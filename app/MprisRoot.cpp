#include "MprisRoot.h"

#include "ErrorBox.h"
#include "MprisService.h"
#include "TForm1.h"

namespace fm {

MprisRoot::MprisRoot(TForm1& form, QObject* parent) : QDBusAbstractAdaptor(parent), form_(form) {}

QString MprisRoot::identity() const {
    return kApplicationTitle;
}

QString MprisRoot::desktopEntry() const {
    return kDesktopEntry;
}

void MprisRoot::Raise() {
    form_.dispatch([this] { form_.bringToFront(); });
}

void MprisRoot::Quit() {
    // After the reply has gone out: the panel's end takes the bus connection with it.
    QMetaObject::invokeMethod(
        &form_, [this] { form_.dispatch([this] { form_.close(); }); }, Qt::QueuedConnection);
}

}  // namespace fm

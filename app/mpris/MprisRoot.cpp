#include "app/mpris/MprisRoot.h"

#include <cstdlib>

#include "app/mpris/MprisCalls.h"
#include "app/mpris/MprisService.h"
#include "app/startup/EndOfPanel.h"
#include "app/window/ErrorBox.h"
#include "app/window/TForm1.h"

namespace fm {

MprisRoot::MprisRoot(TForm1& form, MprisCalls& calls, EndOfPanel& end, QObject* parent)
    : QDBusAbstractAdaptor(parent), form_(form), calls_(calls), end_(end) {}

QString MprisRoot::identity() const {
    return kApplicationTitle;
}

QString MprisRoot::desktopEntry() const {
    return kDesktopEntry;
}

void MprisRoot::Raise() {
    calls_.runNow(MprisCalls::Kind::ReachesMessage,
                  [this] { form_.dispatch([this] { form_.bringToFront(); }); });
}

void MprisRoot::Quit() {
    calls_.runNow(MprisCalls::Kind::ReachesMessage, [this] { end_.endNow(EXIT_SUCCESS); });
}

}  // namespace fm

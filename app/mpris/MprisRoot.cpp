#include "app/mpris/MprisRoot.h"

#include "app/mpris/MprisCalls.h"
#include "app/mpris/MprisService.h"
#include "app/report/StandardError.h"

namespace fm {

MprisRoot::MprisRoot(MprisCalls& calls, QObject* parent)
    : QDBusAbstractAdaptor(parent), calls_(calls) {}

QString MprisRoot::identity() const {
    return kApplicationTitle;
}

QString MprisRoot::desktopEntry() const {
    return kDesktopEntry;
}

void MprisRoot::Raise() {
    calls_.runNow(MprisCalls::Kind::ReachesMessage, [this] { emit raiseRequested(); });
}

void MprisRoot::Quit() {
    calls_.runNow(MprisCalls::Kind::ReachesMessage, [this] { emit quitRequested(); });
}

}  // namespace fm

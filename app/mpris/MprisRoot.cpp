/*
 * Answers the desktop's requests through two callbacks given at construction. Raise and Quit run
 * them at once instead of queueing, and as ReachesMessage, so an open message box does not hold
 * them up.
 */
#include "app/mpris/MprisRoot.h"

#include <utility>

#include "app/mpris/MprisCalls.h"
#include "app/process/BusNames.h"
#include "app/process/StandardError.h"

namespace fm {

MprisRoot::MprisRoot(MprisCalls& calls, std::function<void()> raise, std::function<void()> quit,
                     QObject* parent)
    : QDBusAbstractAdaptor(parent),
      calls_(calls),
      raise_(std::move(raise)),
      quit_(std::move(quit)) {}

QString MprisRoot::identity() const {
    return kApplicationTitle;
}

QString MprisRoot::desktopEntry() const {
    return kDesktopEntry;
}

void MprisRoot::Raise() {
    calls_.runNow(MprisCalls::Kind::ReachesMessage, raise_);
}

void MprisRoot::Quit() {
    calls_.runNow(MprisCalls::Kind::ReachesMessage, quit_);
}

}  // namespace fm

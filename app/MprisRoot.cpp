/*
 * Answers the application-level calls of the media player interface: the names are constants,
 * while Raise and Quit run at once as the kind of call that is still accepted while the panel
 * shows a message, though not once it is ending.
 */
#include "app/MprisRoot.h"

#include <cstdlib>

#include "app/EndOfPanel.h"
#include "app/ErrorBox.h"
#include "app/MprisCalls.h"
#include "app/MprisService.h"
#include "app/TForm1.h"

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

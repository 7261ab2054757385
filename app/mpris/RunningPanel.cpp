#include "app/mpris/RunningPanel.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include "app/mpris/MprisService.h"
#include "posix/LockHolder.h"

namespace fm {

namespace {

// The bus name of the panel in process `pid`: the plain one, or its instance name when another
// panel had taken the plain one first.
QString busNameOf(const QDBusConnection& bus, pid_t pid) {
    const auto owner = bus.interface()->servicePid(kMprisBusName);
    return owner.isValid() && owner.value() == static_cast<uint>(pid) ? QString(kMprisBusName)
                                                                      : mprisInstanceName(pid);
}

}  // namespace

bool raiseRunningPanel(const std::string& portPath) {
    const auto holder = lockHolder(portPath);
    if (!holder) {
        return false;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    const QDBusMessage raise = QDBusMessage::createMethodCall(
        busNameOf(bus, *holder), kMprisObjectPath, kMprisRootInterface, QStringLiteral("Raise"));
    return bus.call(raise).type() == QDBusMessage::ReplyMessage;
}

}  // namespace fm

#include "app/command/RunningPanel.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include "app/process/BusNames.h"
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

std::optional<QDBusMessage> callRunningPanel(const std::string& portPath, const QString& interface,
                                             const QString& method, const QVariantList& arguments) {
    const auto holder = lockHolder(portPath);
    if (!holder) {
        return std::nullopt;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(busNameOf(bus, *holder), kMprisObjectPath,
                                                       interface, method);
    call.setArguments(arguments);
    const QDBusMessage answer = bus.call(call);
    // No panel answers at that name: a panel of an older build, or none on this bus.
    if (answer.type() == QDBusMessage::ErrorMessage &&
        (answer.errorName() == "org.freedesktop.DBus.Error.ServiceUnknown" ||
         answer.errorName() == "org.freedesktop.DBus.Error.UnknownInterface" ||
         answer.errorName() == "org.freedesktop.DBus.Error.UnknownMethod")) {
        return std::nullopt;
    }
    return answer;
}

bool raiseRunningPanel(const std::string& portPath, const QString& activationToken) {
    auto answer =
        callRunningPanel(portPath, kPanelInterface, QStringLiteral("Activate"), {activationToken});
    // A token that no Wayland request carries is refused: the window still comes to the front
    // wherever no compositor asks for one.
    if (answer && answer->errorName() == "org.freedesktop.DBus.Error.InvalidArgs") {
        answer =
            callRunningPanel(portPath, kPanelInterface, QStringLiteral("Activate"), {QString()});
    }
    // Where no Activate answers, a panel of an older build or none at all, the media player's
    // Raise, which takes no token, is tried.
    if (!answer) {
        answer = callRunningPanel(portPath, kMprisRootInterface, QStringLiteral("Raise"));
    }
    return answer && answer->type() == QDBusMessage::ReplyMessage;
}

}  // namespace fm

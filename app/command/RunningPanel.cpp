#include "app/command/RunningPanel.h"

#include <QDBusConnectionInterface>

#include "app/command/MediaPlayerProxy.h"
#include "app/command/PanelProxy.h"
#include "app/process/BusNames.h"
#include "posix/LockHolder.h"

namespace fm {

namespace {

// The connection's name among the process's connections to buses; one at a time is open.
constexpr char kConnectionName[] = "fm-running-panel";

// The bus name of the panel in process `pid`: the plain one, or its instance name when another
// panel had taken the plain one first.
QString busNameOf(const QDBusConnection& bus, pid_t pid) {
    const auto owner = bus.interface()->servicePid(kMprisBusName);
    return owner.isValid() && owner.value() == static_cast<uint>(pid) ? QString(kMprisBusName)
                                                                      : mprisInstanceName(pid);
}

// No panel answers at that name: a panel of an older build, none on this bus, or one ending,
// whose objects have gone.
bool answersNoPanel(const QDBusMessage& answer) {
    return answer.type() == QDBusMessage::ErrorMessage &&
           (answer.errorName() == "org.freedesktop.DBus.Error.ServiceUnknown" ||
            answer.errorName() == "org.freedesktop.DBus.Error.UnknownObject" ||
            answer.errorName() == "org.freedesktop.DBus.Error.UnknownInterface" ||
            answer.errorName() == "org.freedesktop.DBus.Error.UnknownMethod");
}

bool unanswered(const QDBusMessage& answer) {
    return answer.type() == QDBusMessage::ErrorMessage &&
           answer.errorName() == "org.freedesktop.DBus.Error.NoReply";
}

// A connection of its own to the session bus. Qt's D-Bus thread reads on from the bus until the
// process's static objects are torn down, and decodes what it reads with the types in Qt's
// registry of them, which the first registration makes: made before that thread starts, the
// registry is torn down after it, so that nothing is decoded without it while the process ends.
QDBusConnection connectToSessionBus() {
    [[maybe_unused]] const int registered = QMetaType::fromType<QDBusMessage>().id();
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName);
}

}  // namespace

PanelSilent::PanelSilent(pid_t process)
    : std::runtime_error("the panel (process " + std::to_string(process) + ") does not answer") {}

RunningPanel::RunningPanel(const std::string& portPath)
    : process_(lockHolder(portPath)), bus_(connectToSessionBus()) {}

RunningPanel::~RunningPanel() {
    // Let go of first, so that the disconnection frees the connection.
    bus_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(kConnectionName);
}

template <typename Proxy>
std::optional<QDBusMessage> RunningPanel::callThrough(
    const std::function<QDBusPendingCall(Proxy&)>& call) const {
    if (!reachable()) {
        return std::nullopt;
    }
    const QString name = busNameOf(bus_, *process_);
    Proxy proxy(name, kMprisObjectPath, bus_);
    proxy.setTimeout(static_cast<int>(kPanelPatience.count()));
    QDBusPendingCall pending = call(proxy);
    pending.waitForFinished();
    const QDBusMessage answer = pending.reply();
    // A panel that left the bus without answering is as gone as one that was never on it; one
    // that keeps its name and is silent is stopped.
    if (unanswered(answer) && bus_.interface()->isServiceRegistered(name)) {
        throw PanelSilent(*process_);
    }
    if (unanswered(answer) || answersNoPanel(answer)) {
        return std::nullopt;
    }
    return answer;
}

std::optional<QDBusMessage> RunningPanel::callPanel(
    const std::function<QDBusPendingCall(FmPanelProxy&)>& call) const {
    return callThrough(call);
}

std::optional<QDBusMessage> RunningPanel::callMediaPlayer(
    const std::function<QDBusPendingCall(MediaPlayerProxy&)>& call) const {
    return callThrough(call);
}

bool raiseRunningPanel(const std::string& portPath, const QString& activationToken) {
    RunningPanel panel(portPath);
    auto answer =
        panel.callPanel([&](FmPanelProxy& remote) { return remote.Activate(activationToken); });
    // A token that no Wayland request carries is refused: the window still comes to the front
    // wherever no compositor asks for one.
    if (answer && answer->errorName() == "org.freedesktop.DBus.Error.InvalidArgs") {
        answer = panel.callPanel([](FmPanelProxy& remote) { return remote.Activate(QString()); });
    }
    // Where no Activate answers, a panel of an older build or none at all, the media player's
    // Raise, which takes no token, is tried.
    if (!answer) {
        answer = panel.callMediaPlayer([](MediaPlayerProxy& player) { return player.Raise(); });
    }
    return answer && answer->type() == QDBusMessage::ReplyMessage;
}

}  // namespace fm

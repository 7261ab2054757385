#include "app/mpris/MprisService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "app/mpris/MprisCalls.h"
#include "app/mpris/MprisPlayer.h"
#include "app/mpris/MprisRoot.h"
#include "app/mpris/PanelRemote.h"
#include "app/process/BusNames.h"

namespace fm {

MprisService::MprisService(Panel& panel, ActionDispatch& dispatch, EndOfPanel& end)
    : panel_(panel),
      calls_(new MprisCalls(*this, panel, dispatch, end, this)),
      player_(new MprisPlayer(
          panel, dispatch, *calls_, [this](const QVariantMap& properties) { announce(properties); },
          this)) {
    new MprisRoot(
        *calls_, [this] { emit raiseRequested({}); }, [this] { emit quitRequested(); }, this);
    new PanelRemote(
        panel, *calls_, [this](const QString& token) { emit raiseRequested(token); }, this);
    panel_.addListener(*this);
    registerOnBus();
}

MprisService::~MprisService() {
    panel_.removeListener(*this);
    calls_->refuseFromNowOn();
    if (onBus_) {
        leaveBus();
    }
}

void MprisService::registerOnBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    // The object first, so that a client woken by the new name finds it there.
    onBus_ = bus.registerObject(kMprisObjectPath, this, QDBusConnection::ExportAdaptors);
    requestName(kMprisBusName);
}

void MprisService::leaveBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Sound menus drop the player as soon as it goes, not when the process has ended. Once the
    // bus has answered the release it routes no call to the name; those it routed before came
    // ahead of the answer, and wait among this object's events: each is refused now, rather
    // than dropped with the object or answered UnknownObject.
    if (!busName_.isEmpty()) {
        bus.unregisterService(busName_);
        busName_.clear();
    }
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    bus.unregisterObject(kMprisObjectPath);
    // The refusals leave in order ahead of this call: once its answer is back, the bus has every
    // one of them, and the process may end. A bus that does not answer holds the end for a
    // moment only, not for D-Bus's 25 seconds: the radio is off already.
    constexpr int kPingPatienceMs = 2000;
    bus.call(QDBusMessage::createMethodCall(
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")),
             QDBus::Block, kPingPatienceMs);
}

void MprisService::requestName(const QString& name) {
    // The flag and the answer of the bus's RequestName: a name another panel holds is refused at
    // once rather than queued for.
    constexpr uint kDoNotQueue = 4;
    constexpr uint kPrimaryOwner = 1;
    // Announced under from now on: the bus takes a connection's messages in order, so whatever
    // follows the request comes from the name once the bus has granted it.
    busName_ = name;
    auto* answer =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().interface()->asyncCall(
                                        QStringLiteral("RequestName"), name, kDoNotQueue),
                                    this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this, name, answer] {
        answer->deleteLater();
        const QDBusPendingReply<uint> reply = *answer;
        if (reply.isValid() && reply.value() == kPrimaryOwner) {
            return;
        }
        busName_.clear();
        if (name == kMprisBusName) {
            requestName(mprisInstanceName(QCoreApplication::applicationPid()));
        }
    });
}

void MprisService::panelChanged(PanelChange change) {
    switch (change) {
        case PanelChange::Radio:
        case PanelChange::Ended:
            announce({{"PlaybackStatus", player_->playbackStatus()}});
            break;
        case PanelChange::Station:
        case PanelChange::Presets:
        case PanelChange::Sleep:
            // The title names the preset whose station plays, and the sleep timer, so each can
            // change it.
            announce({{"Metadata", player_->metadata()}});
            break;
        case PanelChange::Memory:
            announce(
                {{"CanGoNext", player_->canGoNext()}, {"CanGoPrevious", player_->canGoNext()}});
            break;
        case PanelChange::View:
            break;
    }
}

void MprisService::announce(const QVariantMap& properties) const {
    if (busName_.isEmpty()) {
        return;
    }
    QDBusMessage changed = QDBusMessage::createSignal(
        kMprisObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    changed << QString(kMprisPlayerInterface) << properties << QStringList();
    QDBusConnection::sessionBus().send(changed);
}

}  // namespace fm

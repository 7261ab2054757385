#include "app/mpris/MprisService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTimer>

#include "app/mpris/MprisCalls.h"
#include "app/mpris/MprisPlayer.h"
#include "app/mpris/MprisRoot.h"

namespace fm {

QString mprisInstanceName(qint64 pid) {
    return QStringLiteral("%1.instance%2").arg(kMprisBusName).arg(pid);
}

MprisService::MprisService(Panel& panel, ActionDispatch& dispatch, EndOfPanel& end)
    : panel_(panel),
      calls_(new MprisCalls(*this, panel, dispatch, end, this)),
      player_(new MprisPlayer(
          panel, dispatch, *calls_, [this](const QVariantMap& properties) { announce(properties); },
          this)) {
    new MprisRoot(
        *calls_, [this] { emit raiseRequested(); }, [this] { emit quitRequested(); }, this);
    panel_.addListener(*this);
    QTimer::singleShot(0, this, &MprisService::registerOnBus);
}

MprisService::~MprisService() {
    panel_.removeListener(*this);
    // Sound menus drop the player as soon as it goes, not when the process has ended.
    if (!busName_.isEmpty()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(busName_);
        bus.unregisterObject(kMprisObjectPath);
    }
}

void MprisService::registerOnBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    // The object first, so that a client woken by the new name finds it there.
    bus.registerObject(kMprisObjectPath, this, QDBusConnection::ExportAdaptors);
    for (const QString& name :
         {QString(kMprisBusName), mprisInstanceName(QCoreApplication::applicationPid())}) {
        if (bus.registerService(name)) {
            busName_ = name;
            return;
        }
    }
}

void MprisService::panelChanged(PanelChange change) {
    switch (change) {
        case PanelChange::Radio:
        case PanelChange::Ended:
            announce({{"PlaybackStatus", player_->playbackStatus()}});
            break;
        case PanelChange::Station:
        case PanelChange::Presets:
            // The title names the preset whose station plays, so both can change it.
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

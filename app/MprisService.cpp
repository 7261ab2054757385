#include "MprisService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTimer>

#include "MprisPlayer.h"
#include "MprisRoot.h"
#include "TForm1.h"

namespace fm {

QString mprisInstanceName(qint64 pid) {
    return QStringLiteral("%1.instance%2").arg(kMprisBusName).arg(pid);
}

MprisService::MprisService(TForm1& form) : form_(form), player_(new MprisPlayer(form, this)) {
    new MprisRoot(form, this);
    form_.panel().addListener(*this);
    QTimer::singleShot(0, this, &MprisService::registerOnBus);
}

MprisService::~MprisService() {
    form_.panel().removeListener(*this);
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
            announce("PlaybackStatus", player_->playbackStatus());
            break;
        case PanelChange::Station:
        case PanelChange::Presets:
            // The title names the preset whose station plays, so both can change it.
            announce("Metadata", player_->metadata());
            break;
        case PanelChange::Memory:
        case PanelChange::View:
        case PanelChange::Ended:
            break;
    }
}

void MprisService::announce(const char* property, const QVariant& value) const {
    if (busName_.isEmpty()) {
        return;
    }
    QDBusMessage changed = QDBusMessage::createSignal(
        kMprisObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    changed << QString(kMprisPlayerInterface) << QVariantMap{{property, value}} << QStringList();
    QDBusConnection::sessionBus().send(changed);
}

}  // namespace fm

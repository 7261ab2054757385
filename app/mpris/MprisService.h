#pragma once

#include <QDBusContext>
#include <QObject>
#include <QString>

#include "panel/Panel.h"

namespace fm {

class ActionDispatch;
class EndOfPanel;
class MprisCalls;
class MprisPlayer;

// The panel as a media player on the session bus, for media keys, sound menus and playerctl:
// a listener of the Panel that tells the bus of every change, and runs each call through the
// dispatch point as a click in the window would run. It knows no window: Raise and Activate
// become raiseRequested, Quit quitRequested. It asks for its name as it is made, before the
// panel's first message box, and takes it when the bus answers; every call it has received is
// answered before it leaves the bus. Without a session bus it does nothing and says nothing.
class MprisService final : public QObject, protected QDBusContext, private PanelListener {
    Q_OBJECT
public:
    // `end` takes a signal that waits behind a flood of calls.
    MprisService(Panel& panel, ActionDispatch& dispatch, EndOfPanel& end);
    ~MprisService() override;

signals:
    // The window, and the message box that waits in it, are to come to the front, with
    // `activationToken`, the token that a Wayland compositor gave for it, where one came.
    void raiseRequested(const QString& activationToken);
    // The panel is to end as at a signal, from inside a message box's loop too.
    void quitRequested();

private:
    void registerOnBus();
    // Gives up the name, refuses the calls that the bus sent to it before it let go, and waits
    // until the bus has every answer.
    void leaveBus();
    // Asks the bus for `name` without waiting for the answer, so that the window's first events
    // are not held up by it; the plain name refused, asks for this process's instance name.
    void requestName(const QString& name);
    void panelChanged(PanelChange change) override;
    void announce(const QVariantMap& properties) const;

    Panel& panel_;
    MprisCalls* calls_;
    MprisPlayer* player_;
    // The name asked for on the bus, or taken; empty while the panel is not on one.
    QString busName_;
    // Whether the object is registered on the session bus.
    bool onBus_ = false;
};

}  // namespace fm

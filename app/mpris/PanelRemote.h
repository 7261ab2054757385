#pragma once

#include <QDBusAbstractAdaptor>
#include <QString>

#include <functional>

namespace fm {

class MprisCalls;
class Panel;

// The project's own interface beside the media player's, for the command line's actions on a
// running panel: each does what the matching window action does, answers once it is done, and
// gives back what it raised. Values out of range are refused before they reach the panel. It
// knows no window: Activate is a request for others.
class PanelRemote final : public QDBusAbstractAdaptor {
    Q_OBJECT
    // kPanelInterface, which the command line calls through a proxy generated from
    // app/process/fm.Panel.xml: a slot changed here is changed there too.
    Q_CLASSINFO("D-Bus Interface", "fm.Panel")
public:
    // `activate` answers Activate with its token. It is no signal of the adaptor's own: that
    // would be a signal of the interface on the bus.
    PanelRemote(Panel& panel, MprisCalls& calls, std::function<void(const QString&)> activate,
                QObject* parent);

public slots:
    void On();
    void Off();
    void Toggle();
    // Recalls preset `slot`, 1 to 9, in memory mode too; stores nothing.
    void Preset(int slot);
    // Moves the slider to `position`, 1 to 255, and writes its station.
    void Tune(int position);
    // The sleep timer: the radio goes off after `seconds`; 0 cancels.
    void OffAfter(int seconds);
    // The state as --status prints it.
    QString Status();
    // Brings the window, or the message box that waits in it, to the front as Raise does, for
    // the program started again: `token` is the activation token its launcher gave it, without
    // which a Wayland compositor gives no window the focus; empty where none was given. Like
    // Raise, it reaches a message box that waits.
    void Activate(const QString& token);

private:
    void act(const std::function<void()>& action);

    Panel& panel_;
    MprisCalls& calls_;
    std::function<void(const QString&)> activate_;
};

}  // namespace fm

#pragma once

#include <QDBusAbstractAdaptor>
#include <QString>

#include <functional>

namespace fm {

class MprisCalls;
class Panel;

// The project's own interface beside the media player's, for the command line's actions on a
// running panel: each does what the matching window action does, answers once it is done, and
// gives back what it raised. Values out of range are refused before they reach the panel.
class PanelRemote final : public QDBusAbstractAdaptor {
    Q_OBJECT
    // kPanelInterface, which the command line calls.
    Q_CLASSINFO("D-Bus Interface", "fm.Panel")
public:
    PanelRemote(Panel& panel, MprisCalls& calls, QObject* parent);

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

private:
    void act(const std::function<void()>& action);

    Panel& panel_;
    MprisCalls& calls_;
};

}  // namespace fm

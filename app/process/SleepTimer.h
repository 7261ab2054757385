#pragma once

#include <QObject>
#include <QTimer>

#include "panel/Panel.h"

namespace fm {

class ActionDispatch;

// Runs the panel's sleep timer: once a minute while it runs, so that what shows the minutes
// left is told, and at its end, when the radio goes off through the dispatch point, also while a
// message box waits. Idle while no timer runs.
class SleepTimer final : public QObject, private PanelListener {
    Q_OBJECT
public:
    SleepTimer(Panel& panel, ActionDispatch& dispatch);
    ~SleepTimer() override;

private:
    void panelChanged(PanelChange change) override;
    void arm();
    void tick();

    Panel& panel_;
    ActionDispatch& dispatch_;
    QTimer timer_;
};

}  // namespace fm

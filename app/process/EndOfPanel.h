#pragma once

#include <QObject>

#include "posix/FileDescriptor.h"

class QSocketNotifier;

namespace fm {

class Panel;

// Switches the radio off however the panel ends by its own hand (SIGKILL and crashes are the
// keeper's to mend): the window closing and "Durys" do it themselves, and so does the session
// manager's Die at logout, as Qt closes every window on it before it quits; the signals that end
// a program reach the event loop through a self-pipe and end it, at once and from whatever loop
// runs; a broken X connection makes Qt call exit(). Each of these last ways ends the panel here,
// once, and reports a failure on standard error only, as there may be no display left.
class EndOfPanel final : public QObject {
    Q_OBJECT
public:
    // Catches the signals from now on; they are handled once a panel is watched, in the event
    // loop.
    EndOfPanel();
    ~EndOfPanel() override;
    EndOfPanel(const EndOfPanel&) = delete;
    EndOfPanel& operator=(const EndOfPanel&) = delete;

    void watch(Panel& panel);

    // Whether a signal has come, which ends the panel.
    bool signalled() const { return signal_ != 0; }

    // Takes a signal that has come but waits in the pipe behind a queue of other events: an
    // action about to run calls this first, so that a flood of them never holds the end up.
    void takePendingSignal();

    // Ends the panel at once, whatever loop runs, a message box's included: the radio goes off
    // now, and the program ends with `status` once the loops have returned.
    void endNow(int status);

    // Switches off if nothing has, and gives the exit status for an event loop that ended with
    // `status`: 128 + the signal's number for a signal, 1 when the radio stays on.
    int finish(int status);

private:
    void takeSignal();

    FileDescriptor signalsIn_;
    FileDescriptor signalsOut_;
    QSocketNotifier* notifier_;
    int signal_ = 0;
};

}  // namespace fm

#include "app/process/EndOfPanel.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "app/process/ExitStatus.h"
#include "app/process/StandardError.h"
#include "panel/Panel.h"
#include "posix/SystemError.h"

namespace fm {

namespace {

// The signals that ask a program to end, from a logout, a terminal (Ctrl-C, Ctrl-\ and the
// hang-up), a timer or a resource limit: each ends the panel with the radio off. The crash
// signals keep their default and their core dump; SIGKILL cannot be caught.
constexpr int kEndingSignals[] = {SIGTERM, SIGINT,    SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPWR};

// What the signal handler and exit() may reach: plain values, no objects.
volatile std::sig_atomic_t signalPipe = -1;
volatile std::sig_atomic_t signalArrived = 0;
Panel* panelAtExit = nullptr;

void onSignal(int number) {
    const int saved = errno;
    signalArrived = 1;
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const auto written = ::write(signalPipe, &byte, 1);
    errno = saved;
}

// The switch-off for a way of ending that nobody can be shown a box on.
bool switchOffTelling(Panel& panel) {
    try {
        panel.end();
        return true;
    } catch (const std::exception& error) {
        tellStandardError(QString::fromLocal8Bit(error.what()));
        return false;
    }
}

// Qt ends the process with exit() when the X connection breaks, from inside the event loop.
void switchOffAtExit() {
    if (panelAtExit) {
        switchOffTelling(*panelAtExit);
    }
}

}  // namespace

EndOfPanel::EndOfPanel() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error(withSystemReason("pipe", errno));
    }
    signalsIn_ = FileDescriptor(fds[0]);
    signalsOut_ = FileDescriptor(fds[1]);
    signalPipe = signalsOut_.get();
    notifier_ = new QSocketNotifier(signalsIn_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EndOfPanel::takeSignal);
    notifier_->setEnabled(false);
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int number : kEndingSignals) {
        ::sigaction(number, &action, nullptr);
    }
    std::atexit(switchOffAtExit);
}

EndOfPanel::~EndOfPanel() {
    for (const int number : kEndingSignals) {
        ::signal(number, SIG_DFL);
    }
    signalPipe = -1;
    panelAtExit = nullptr;
}

void EndOfPanel::watch(Panel& panel) {
    panelAtExit = &panel;
    notifier_->setEnabled(true);
}

void EndOfPanel::takeSignal() {
    unsigned char number = 0;
    if (::read(signalsIn_.get(), &number, 1) != 1 || signal_ != 0) {
        return;
    }
    signal_ = number;
    endNow(exitStatusOfSignal(signal_));
}

void EndOfPanel::takePendingSignal() {
    if (signalArrived && notifier_->isEnabled()) {
        takeSignal();
    }
}

void EndOfPanel::endNow(int status) {
    if (panelAtExit) {
        switchOffTelling(*panelAtExit);
    }
    // Every event loop ends, a box's included, and so does the program, through finish().
    QCoreApplication::exit(status);
}

int EndOfPanel::finish(int status) {
    if (panelAtExit && !panelAtExit->ended()) {
        switchOffTelling(*panelAtExit);
    }
    if (signal_ != 0) {
        return exitStatusOfSignal(signal_);
    }
    return panelAtExit && panelAtExit->radioLeftOn() ? kExitFailure : status;
}

}  // namespace fm

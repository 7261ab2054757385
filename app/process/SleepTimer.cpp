#include "app/process/SleepTimer.h"

#include <chrono>

#include "app/process/ActionDispatch.h"

namespace fm {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Until the next whole minute of the time left, so that its count changes as the clock crosses
// it, or until the end in the last minute.
milliseconds untilNextMinute(Clock::duration left) {
    const auto sinceMinute = left % std::chrono::minutes(1);
    const auto wait = sinceMinute > Clock::duration::zero() ? sinceMinute : std::chrono::minutes(1);
    return std::chrono::ceil<milliseconds>(std::min(wait, left));
}

}  // namespace

SleepTimer::SleepTimer(Panel& panel, ActionDispatch& dispatch)
    : panel_(panel), dispatch_(dispatch) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &SleepTimer::tick);
    panel_.addListener(*this);
}

SleepTimer::~SleepTimer() {
    panel_.removeListener(*this);
}

void SleepTimer::panelChanged(PanelChange change) {
    if (change == PanelChange::Sleep) {
        arm();
    }
}

void SleepTimer::arm() {
    const auto& deadline = panel_.sleepDeadline();
    if (!deadline) {
        timer_.stop();
        return;
    }
    const auto left = std::max(*deadline - Clock::now(), Clock::duration::zero());
    timer_.start(untilNextMinute(left));
}

void SleepTimer::tick() {
    const auto& deadline = panel_.sleepDeadline();
    if (deadline && Clock::now() >= *deadline) {
        dispatch_.run([this] { panel_.sleepTimerRanOut(); });
    } else {
        panel_.setSleepTimer(deadline);
    }
}

}  // namespace fm

/*
 * Turns media player calls into actions on the panel. A method that changes the radio or the
 * preset wraps its action to run through the dispatch point and hands it to the call queue, so the
 * slot returns before the action has run; the property getters read the panel directly. Calls with
 * nothing to do still pass through the same gate, so that they are answered or refused like the
 * others.
 */
#include "app/mpris/MprisPlayer.h"

#include <utility>

#include "app/process/ActionDispatch.h"
#include "app/process/StandardError.h"
#include "app/process/StationText.h"
#include "panel/Panel.h"

namespace fm {

namespace {

// A preset button as a track: its own path, and the path of each slider position when the
// station shown is no preset's.
QDBusObjectPath trackId(int preset, int position) {
    // Preset 0 stands for no preset: preset 3 gives a path ending in Preset3 at any position,
    // preset 0 at position 120 one ending in Position120.
    return QDBusObjectPath(preset != 0 ? QStringLiteral("/invalid/fm/FM/Preset%1").arg(preset)
                                       : QStringLiteral("/invalid/fm/FM/Position%1").arg(position));
}

}  // namespace

MprisPlayer::MprisPlayer(Panel& panel, ActionDispatch& dispatch, MprisCalls& calls,
                         std::function<void(const QVariantMap&)> announce, QObject* parent)
    : QDBusAbstractAdaptor(parent),
      panel_(panel),
      dispatch_(dispatch),
      calls_(calls),
      announce_(std::move(announce)) {}

bool MprisPlayer::canGoNext() const {
    return !panel_.memoryMode();
}

std::function<void()> MprisPlayer::asClick(const std::function<void()>& action) {
    // Holds a copy of the action, because the wrapper runs from the queue after the caller's
    // reference has gone.
    return [this, action] { dispatch_.run(action); };
}

void MprisPlayer::queueClick(MprisCalls::Kind kind, const std::function<void()>& action) {
    calls_.queue(kind, asClick(action));
}

void MprisPlayer::doNothing() {
    calls_.runNow(MprisCalls::Kind::Acts, [] {});
}

QString MprisPlayer::playbackStatus() const {
    return panel_.radioOn() ? QStringLiteral("Playing") : QStringLiteral("Stopped");
}

QVariantMap MprisPlayer::metadata() const {
    const int preset = panel_.presetShown();
    return {{"mpris:trackid", QVariant::fromValue(trackId(preset, panel_.position()))},
            {"xesam:title", withSleepNote(panel_, stationText(panel_))},
            // Sound menus that show two lines show this below the title.
            {"xesam:artist", QStringList{kApplicationTitle}}};
}

void MprisPlayer::Next() {
    recallPresetAfterLast(1);
}

void MprisPlayer::Previous() {
    recallPresetAfterLast(-1);
}

void MprisPlayer::recallPresetAfterLast(int step) {
    // presetAfter is asked in the call's turn, not on arrival, so a second Next queued behind a
    // first steps from the state the first has left.
    queueClick(MprisCalls::Kind::Recalls,
               [this, step] { panel_.pressPreset(panel_.presetAfter(step)); });
}

void MprisPlayer::PlayPause() {
    queueClick(MprisCalls::Kind::Acts, [this] { panel_.toggleRadio(); });
}

void MprisPlayer::Play() {
    switchRadio(true);
}

void MprisPlayer::Pause() {
    switchRadio(false);
}

void MprisPlayer::Stop() {
    switchRadio(false);
}

void MprisPlayer::setRate(double rate) {
    // Only the pause is queued; the announcement goes out at once and gives 1.0 even after a set
    // to 0. A rate of 0.5 leaves the radio alone.
    if (rate == 0.0) {
        calls_.queueForSet(MprisCalls::Kind::Acts, asClick([this] { panel_.switchRadio(false); }));
    }
    announce_({{"Rate", this->rate()}});
}

void MprisPlayer::setVolume(double) {
    announce_({{"Volume", volume()}});
}

void MprisPlayer::switchRadio(bool on) {
    queueClick(MprisCalls::Kind::Acts, [this, on] { panel_.switchRadio(on); });
}

void MprisPlayer::Seek(qlonglong) {
    doNothing();
}

void MprisPlayer::SetPosition(const QDBusObjectPath&, qlonglong) {
    doNothing();
}

void MprisPlayer::OpenUri(const QString&) {
    doNothing();
}

}  // namespace fm

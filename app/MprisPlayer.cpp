/*
 * Presents the radio panel as a media player on D-Bus, with presets as its tracks and the radio's
 * on/off state as its playback status. Status and metadata are read straight from the panel, while
 * the methods that change something go through the form's dispatch. A preset number of 0 means
 * that the station shown belongs to no preset.
 */
#include "MprisPlayer.h"

#include "PresetFile.h"
#include "TForm1.h"

namespace fm {

namespace {

// A preset button as a track: its own path, and the path of each slider position when the
// station shown is no preset's.
QDBusObjectPath trackId(int preset, int position) {
    // Preset 3 gives ".../Preset3" at whatever position; preset 0 at position 12 gives
    // ".../Position12".
    return QDBusObjectPath(preset != 0 ? QStringLiteral("/invalid/fm/FM/Preset%1").arg(preset)
                                       : QStringLiteral("/invalid/fm/FM/Position%1").arg(position));
}

QString title(int preset, int position) {
    return preset != 0 ? QStringLiteral("Preset %1").arg(preset)
                       : QStringLiteral("Tuning position %1").arg(position);
}

}  // namespace

MprisPlayer::MprisPlayer(TForm1& form, QObject* parent)
    : QDBusAbstractAdaptor(parent), form_(form) {}

bool MprisPlayer::radioOn() const {
    return form_.panel().radioOff() == 0;
}

QString MprisPlayer::playbackStatus() const {
    return radioOn() ? QStringLiteral("Playing") : QStringLiteral("Stopped");
}

QVariantMap MprisPlayer::metadata() const {
    const Panel& panel = form_.panel();
    const int preset = panel.presetShown();
    // The path stays a QDBusObjectPath inside the variant, so it travels as an object path and not
    // as a string.
    return {{"mpris:trackid", QVariant::fromValue(trackId(preset, panel.position()))},
            {"xesam:title", title(preset, panel.position())}};
}

void MprisPlayer::Next() {
    pressPresetAfterLast(1);
}

void MprisPlayer::Previous() {
    pressPresetAfterLast(-1);
}

void MprisPlayer::pressPresetAfterLast(int step) {
    // The preset is worked out inside the handler, from the panel's state when it runs.
    form_.dispatch([this, step] { form_.presetClick(form_.panel().presetAfterLastPressed(step)); });
}

void MprisPlayer::PlayPause() {
    form_.dispatch([this] { form_.Button1Click(); });
}

void MprisPlayer::Play() {
    switchRadio(true);
}

void MprisPlayer::Pause() {
    switchRadio(false);
}

void MprisPlayer::Stop() {
    // Same effect as Pause, so the status is never "Paused".
    switchRadio(false);
}

void MprisPlayer::switchRadio(bool on) {
    form_.dispatch([this, on] { form_.panel().switchRadio(on); });
}

void MprisPlayer::Seek(qlonglong) {}

void MprisPlayer::SetPosition(const QDBusObjectPath&, qlonglong) {}

void MprisPlayer::OpenUri(const QString&) {}

}  // namespace fm

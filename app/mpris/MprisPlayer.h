#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QVariantMap>

#include <functional>

#include "app/mpris/MprisCalls.h"

namespace fm {

class ActionDispatch;
class Panel;

// The radio as a media player for media keys, sound menus and playerctl: playing while it is
// on, the preset buttons as the tracks. Every method acts as the matching click in the window,
// but Next and Previous, which only recall: a media key must never store over a preset. Each
// call waits its turn among the calls from the bus.
class MprisPlayer final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoNext)
    Q_PROPERTY(bool CanPlay READ canControl)
    Q_PROPERTY(bool CanPause READ canControl)
    Q_PROPERTY(bool CanControl READ canControl)
    Q_PROPERTY(bool CanSeek READ canSeek)
public:
    // `announce` tells the bus of properties whose values it is given.
    MprisPlayer(Panel& panel, ActionDispatch& dispatch, MprisCalls& calls,
                std::function<void(const QVariantMap&)> announce, QObject* parent);

    QString playbackStatus() const;
    // The title tells a listener what is tuned: the name and frequency of the preset whose
    // station is shown, else the frequency alone.
    QVariantMap metadata() const;
    double rate() const { return 1.0; }
    // The board has no volume of its own, and a station no position in time.
    double volume() const { return 1.0; }
    // The board plays at one rate and one volume: a set changes nothing, and the bus hears the
    // value that stands; but a rate of 0 pauses, as MPRIS has it.
    void setRate(double rate);
    void setVolume(double volume);
    qlonglong position() const { return 0; }
    bool canControl() const { return true; }
    // Not in memory mode, where a preset button stores.
    bool canGoNext() const;
    bool canSeek() const { return false; }

public slots:
    void Next();
    void Previous();
    void PlayPause();
    void Play();
    void Pause();
    void Stop();
    // A live station cannot be sought in nor replaced by a file: these do nothing.
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath& track, qlonglong position);
    void OpenUri(const QString& uri);

signals:
    // Part of the interface that clients look for; a station has no position to seek, so it is
    // never sent.
    void Seeked(qlonglong position);

private:
    void switchRadio(bool on);
    void recallPresetAfterLast(int step);
    // `action` run through the dispatch point, as a click in the window runs.
    std::function<void()> asClick(const std::function<void()>& action);
    // Queues `action` to run as a click, unless the call is refused.
    void queueClick(MprisCalls::Kind kind, const std::function<void()>& action);
    // Answers a call that has nothing to do, unless it is refused.
    void doNothing();

    Panel& panel_;
    ActionDispatch& dispatch_;
    MprisCalls& calls_;
    std::function<void(const QVariantMap&)> announce_;
};

}  // namespace fm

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
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(double Volume READ volume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoNext)
    Q_PROPERTY(bool CanPlay READ canControl)
    Q_PROPERTY(bool CanPause READ canControl)
    Q_PROPERTY(bool CanControl READ canControl)
    Q_PROPERTY(bool CanSeek READ canSeek)
public:
    MprisPlayer(Panel& panel, ActionDispatch& dispatch, MprisCalls& calls, QObject* parent);

    QString playbackStatus() const;
    // The title tells a listener what is tuned: the name and frequency of the preset whose
    // station is shown, else the frequency alone.
    QVariantMap metadata() const;
    double rate() const { return 1.0; }
    // The board has no volume of its own, and a station no position in time.
    double volume() const { return 1.0; }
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

private:
    bool radioOn() const;
    void switchRadio(bool on);
    void recallPresetAfterLast(int step);
    // Queues `action` to run through the dispatch point, as a click in the window runs, unless
    // the call is refused.
    void queueClick(MprisCalls::Kind kind, const std::function<void()>& action);
    // Answers a call that has nothing to do, unless it is refused.
    void doNothing();

    Panel& panel_;
    ActionDispatch& dispatch_;
    MprisCalls& calls_;
};

}  // namespace fm

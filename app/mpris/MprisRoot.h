#pragma once

#include <QDBusAbstractAdaptor>
#include <QStringList>

#include <functional>

namespace fm {

class MprisCalls;

// The desktop's side of the panel as a media player: its name, its desktop entry, and the
// requests to bring the window to the front or to end the panel from a sound menu, also while a
// message waits in it.
class MprisRoot final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool CanSetFullscreen READ canSetFullscreen)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    // `raise` and `quit` answer the requests. They are no signals of the adaptor's own: those
    // would be signals of the interface on the bus.
    MprisRoot(MprisCalls& calls, std::function<void()> raise, std::function<void()> quit,
              QObject* parent);

    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool canSetFullscreen() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const;
    QString desktopEntry() const;
    // A tuner opens no files or streams.
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    void Raise();
    void Quit();

private:
    MprisCalls& calls_;
    std::function<void()> raise_;
    std::function<void()> quit_;
};

}  // namespace fm

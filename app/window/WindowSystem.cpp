#include "app/window/WindowSystem.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstring>

#include "app/window/NoDisplay.h"
#include "posix/FileDescriptor.h"

namespace fm {

namespace {

constexpr char kPlatformVariable[] = "QT_QPA_PLATFORM";

// The displays looked for that did not answer, for the message that names them: a user who set
// DISPLAY learns that its server is gone, not that it should be set.
class DisplayMisses final {
public:
    // A display that was named and did not answer: "the X display :7 (DISPLAY)".
    void unanswered(const QString& display) { addOnce(unanswered_, display); }
    // A variable that would name a display, and is not set.
    void unset(const QString& variable) { addOnce(unset_, variable); }

    NoDisplay error() const {
        if (unanswered_.isEmpty()) {
            return NoDisplay(("set " + unset_.join(" or ")).toStdString());
        }
        if (unanswered_.size() == 1) {
            return NoDisplay((unanswered_.first() + " does not answer").toStdString());
        }
        return NoDisplay(("neither " + unanswered_.join(" nor ") + " answers").toStdString());
    }

private:
    // Qt may be given the same platform twice, "xcb;xcb".
    static void addOnce(QStringList& list, const QString& entry) {
        if (!list.contains(entry)) {
            list << entry;
        }
    }

    QStringList unanswered_;
    QStringList unset_;
};

// Connects as the xcb plugin will, to the display that -display or else DISPLAY names.
bool xDisplayAnswers(const std::optional<QString>& display, DisplayMisses& misses) {
    const QByteArray name = display ? display->toLocal8Bit() : qgetenv("DISPLAY");
    const QString namedBy = display ? "-display" : "DISPLAY";
    if (name.isEmpty()) {
        misses.unset(namedBy);
        return false;
    }
    xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
    const bool answered = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!answered) {
        misses.unanswered(
            QString("the X display %1 (%2)").arg(QString::fromLocal8Bit(name), namedBy));
    }
    return answered;
}

bool connects(const QByteArray& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(socketPath.size()) >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, socketPath.constData(),
                static_cast<std::size_t>(socketPath.size()));
    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return socket.isOpen() && ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address),
                                        sizeof(address)) == 0;
}

// Connects to the compositor's socket where the Wayland client library looks for it:
// WAYLAND_DISPLAY, a path or a name in XDG_RUNTIME_DIR.
bool waylandAnswers(DisplayMisses& misses) {
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty()) {
        misses.unset("WAYLAND_DISPLAY");
        return false;
    }
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const bool inRuntime = !name.startsWith('/');
    // A bare name lies nowhere without the runtime folder.
    const bool placed = !inRuntime || !runtime.isEmpty();
    if (placed && connects(inRuntime ? runtime + '/' + name : name)) {
        return true;
    }
    misses.unanswered(
        QString("the Wayland display %1 (WAYLAND_DISPLAY%2)")
            .arg(QString::fromLocal8Bit(name), placed ? "" : ", with XDG_RUNTIME_DIR unset"));
    return false;
}

// Whether the platform plugin `platform` ("name" or "name:options") finds its window system.
// Those that need none, such as offscreen or vnc, are the user's business.
bool answers(const QString& platform, const ChosenDisplay& chosen, DisplayMisses& misses) {
    const QString name = platform.section(':', 0, 0);
    if (name == "xcb") {
        return xDisplayAnswers(chosen.display, misses);
    }
    return !name.startsWith("wayland") || waylandAnswers(misses);
}

}  // namespace

void findWindowSystem(const ChosenDisplay& chosen) {
    DisplayMisses misses;
    // Qt tries the platforms of a list in turn.
    const QStringList platforms = chosen.platform.value_or(qEnvironmentVariable(kPlatformVariable))
                                      .split(';', Qt::SkipEmptyParts);
    if (!platforms.isEmpty()) {
        for (const QString& platform : platforms) {
            if (answers(platform, chosen, misses)) {
                return;
            }
        }
        throw misses.error();
    }
    if (xDisplayAnswers(chosen.display, misses)) {
        qputenv(kPlatformVariable, "xcb");
    } else if (waylandAnswers(misses)) {
        qputenv(kPlatformVariable, "wayland");
    } else {
        throw misses.error();
    }
}

}  // namespace fm

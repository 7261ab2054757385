#include "app/startup/WindowSystem.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstring>

#include "app/startup/NoDisplay.h"
#include "posix/FileDescriptor.h"

namespace fm {

namespace {

constexpr char kPlatformVariable[] = "QT_QPA_PLATFORM";

// Connects as the xcb plugin will, to the display that -display or else DISPLAY names.
bool xDisplayAnswers(const std::optional<QString>& display) {
    const QByteArray name = display ? display->toLocal8Bit() : qgetenv("DISPLAY");
    if (name.isEmpty()) {
        return false;
    }
    xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
    const bool answered = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answered;
}

// Connects to the compositor's socket where the Wayland client library looks for it:
// WAYLAND_DISPLAY, a path or a name in XDG_RUNTIME_DIR.
bool waylandAnswers() {
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (name.isEmpty() || (!name.startsWith('/') && runtime.isEmpty())) {
        return false;
    }
    const QByteArray path = name.startsWith('/') ? name : runtime + '/' + name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(path.size()) >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return socket.isOpen() && ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address),
                                        sizeof(address)) == 0;
}

// Whether the platform plugin `platform` ("name" or "name:options") finds its window system.
// Those that need none, such as offscreen or vnc, are the user's business.
bool answers(const QString& platform, const CommandLine& commandLine) {
    const QString name = platform.section(':', 0, 0);
    if (name == "xcb") {
        return xDisplayAnswers(commandLine.display);
    }
    return !name.startsWith("wayland") || waylandAnswers();
}

}  // namespace

void findWindowSystem(const CommandLine& commandLine) {
    const QString chosen = commandLine.platform.value_or(qEnvironmentVariable(kPlatformVariable));
    if (!chosen.isEmpty()) {
        // Qt tries the platforms of a list in turn.
        for (const QString& platform : chosen.split(';', Qt::SkipEmptyParts)) {
            if (answers(platform, commandLine)) {
                return;
            }
        }
        throw NoDisplay();
    }
    if (xDisplayAnswers(commandLine.display)) {
        qputenv(kPlatformVariable, "xcb");
    } else if (waylandAnswers()) {
        qputenv(kPlatformVariable, "wayland");
    } else {
        throw NoDisplay();
    }
}

}  // namespace fm

#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QString>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

// Generated from app/process/fm.Panel.xml and org.mpris.MediaPlayer2.xml.
class FmPanelProxy;
class MediaPlayerProxy;

namespace fm {

// How long a command or a second start waits for the running panel to answer a call: a panel
// that is stopped (SIGSTOP, a debugger, a machine deep in swap) would hold it for the bus's own
// timeout of 25 s.
inline constexpr std::chrono::milliseconds kPanelPatience{5000};

// The error with which a panel that is ending refuses every call.
inline constexpr char kPanelEndedError[] = "org.mpris.MediaPlayer2.fm.Error.Ended";

// The running panel did not answer a call within kPanelPatience.
class PanelSilent final : public std::runtime_error {
public:
    explicit PanelSilent(pid_t process);
};

// The panel that holds the port locked at `portPath`, as the kernel names the lock's holder,
// over a connection to the session bus of its own, which is closed when this goes.
class RunningPanel final {
public:
    explicit RunningPanel(const std::string& portPath);
    ~RunningPanel();
    RunningPanel(const RunningPanel&) = delete;
    RunningPanel& operator=(const RunningPanel&) = delete;

    // The process that holds the port; nothing where the kernel names none.
    std::optional<pid_t> process() const { return process_; }
    // Whether there is a session bus to reach the holder on.
    bool reachable() const { return process_ && bus_.isConnected(); }
    // Sends `call` through the panel's fm.Panel, or through its media player's root interface,
    // and waits for its answer, for kPanelPatience at most; nothing where it cannot be reached
    // or no panel answers at its name. Throws PanelSilent where it does not answer in that time.
    std::optional<QDBusMessage> callPanel(
        const std::function<QDBusPendingCall(FmPanelProxy&)>& call) const;
    std::optional<QDBusMessage> callMediaPlayer(
        const std::function<QDBusPendingCall(MediaPlayerProxy&)>& call) const;

private:
    template <typename Proxy>
    std::optional<QDBusMessage> callThrough(
        const std::function<QDBusPendingCall(Proxy&)>& call) const;

    std::optional<pid_t> process_;
    QDBusConnection bus_;
};

// Asks the panel that holds the port locked at `portPath` to bring its window to the front,
// over the session bus, with `activationToken`, which a Wayland compositor asks for before it
// gives that window the focus (empty where none was given); false when there is no bus, no such
// panel on it, or it refused. Throws PanelSilent where it does not answer.
bool raiseRunningPanel(const std::string& portPath, const QString& activationToken);

}  // namespace fm

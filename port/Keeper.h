#pragma once

#include <sys/types.h>

#include <string>

#include "port/Port.h"
#include "posix/FileDescriptor.h"

namespace fm {

// The keeper's process name, as /proc/PID/comm and ps show it: a panel that finds the port
// held by a keeper waits for it instead of turning away. Its program is named so.
inline constexpr char kKeeperName[] = "fm-keeper";

// The keeper's program, found beside this one's as the build tree and the installed tree both
// place it. Throws PortError naming it when it is missing or may not be run.
std::string keeperProgram();

// Switches the radio off when the panel's process dies without having done so itself: SIGKILL,
// the OOM killer, a crash. A program of its own (port/keeper), spawned rather than forked so
// that it shares no memory with the panel, is handed the port's open files and locks with the
// words that reach the port again, keeps no other file open, ignores every signal it can, and
// leaves the panel's session, so that a terminal's Ctrl-C or a signal to the panel's process
// group reaches the panel alone. It waits on a socket: when the socket closes without a word from
// the panel, it writes the off byte once and exits.
class Keeper final {
public:
    // Spawns `program` on `port`, without waiting for it. Throws PortError when it cannot be
    // started.
    Keeper(Port& port, const std::string& program);
    // The panel goes: a keeper that was not stood down switches the radio off. Waits for it.
    ~Keeper();
    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;

    // Waits until the keeper holds the port, before the first write that switches the radio
    // on; later calls return at once. Throws PortError when the keeper ended before it did.
    void awaitHold();

    // The radio is off: the keeper ends without touching the port. Waits for it; later calls do
    // nothing.
    void standDown();

private:
    void awaitEnd();

    pid_t process_ = -1;
    FileDescriptor word_;
    bool holds_ = false;
};

}  // namespace fm

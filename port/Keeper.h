#pragma once

#include <sys/types.h>

#include "port/Port.h"
#include "posix/FileDescriptor.h"

namespace fm {

// The keeper's process name, as /proc/PID/comm and ps show it: a panel that finds the port
// held by a keeper waits for it instead of turning away.
inline constexpr char kKeeperName[] = "fm-keeper";

// Switches the radio off when the panel's process dies without having done so itself: SIGKILL,
// the OOM killer, a crash. A child process, forked before the toolkit starts any thread, shares
// the open port and its locks with the panel through its copy of the Port, keeps no other file
// open, ignores every signal it can, and leaves the panel's session, so that a terminal's Ctrl-C
// or a signal to the panel's process group reaches the panel alone. It waits on a pipe: when the
// pipe closes without a word from the panel, it writes the off byte once and exits.
class Keeper final {
public:
    // Throws PortError when the keeper cannot be started.
    explicit Keeper(Port& port);
    // The panel goes: a keeper that was not stood down switches the radio off. Waits for it.
    ~Keeper();
    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;

    // The radio is off: the keeper ends without touching the port. Waits for it; later calls do
    // nothing.
    void standDown();

private:
    void awaitEnd();

    pid_t process_ = -1;
    FileDescriptor word_;
};

}  // namespace fm

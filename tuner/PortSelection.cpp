/*
 * Turns the FM_PORT setting into an open port. An empty setting tries the hardware through ppdev
 * and then through direct I/O, collecting the reason each attempt failed, and ends at the
 * simulated board with those reasons in the notice. A setting that asks for the simulated board
 * goes straight there with an empty notice. A port held by another panel stops the search at once.
 */
#include "PortSelection.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "DirectIoPort.h"
#include "PortError.h"
#include "PpdevPort.h"
#include "SimulatedBoard.h"

namespace fm {

namespace {

constexpr std::string_view kSimulated = "simulated";
constexpr std::string_view kSimulatedAt = "simulated:";

// HOME wins when it is set and not empty; otherwise the user database is asked, and a user without
// an entry there gets the root directory.
std::filesystem::path homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    const passwd* user = ::getpwuid(::getuid());
    return user ? user->pw_dir : "/";
}

std::unique_ptr<Port> openPpdev(const SystemPaths& paths) {
    return std::make_unique<PpdevPort>(PpdevPort::deviceWithBase(kPortBase, paths));
}

std::unique_ptr<Port> openDirectIo(const SystemPaths& paths) {
    return std::make_unique<DirectIoPort>(paths);
}

// The port `open` gives, or nothing with the reason kept in `whyNot`. Another panel holding the
// port is no reason to try another way: that would reach the same board.
std::unique_ptr<Port> attempt(std::unique_ptr<Port> (*open)(const SystemPaths&),
                              const SystemPaths& paths, std::string& whyNot) {
    try {
        return open(paths);
    } catch (const PortBusy&) {
        // PortBusy derives from PortError, so this handler must stay ahead of the next one, which
        // would otherwise swallow it and let the search go on.
        throw;
    } catch (const PortError& error) {
        whyNot = error.what();
        return nullptr;
    }
}

PortChoice openHardware(const SystemPaths& paths) {
    std::string ppdevReason;
    std::string directReason;
    if (auto port = attempt(openPpdev, paths, ppdevReason)) {
        return {std::move(port), {}};
    }
    if (auto port = attempt(openDirectIo, paths, directReason)) {
        return {std::move(port), {}};
    }
    // Reached only when both attempts failed, so both reasons are filled in. Errors from opening
    // the journal are not caught here and reach the caller of openPort.
    const auto journal = defaultJournalPath();
    return {std::make_unique<SimulatedBoard>(journal),
            "The parallel port at 0x378 cannot be reached, so the panel runs on the simulated "
            "board (journal " +
                journal.string() + "). Through ppdev: " + ppdevReason +
                ". Through direct I/O: " + directReason +
                ". To use the board, load the ppdev module (sudo modprobe ppdev), join the lp "
                "group (sudo adduser $USER lp) and log in again"};
}

}  // namespace

std::filesystem::path defaultJournalPath() {
    // Relative values are to be ignored, as the XDG base directory rules say.
    const char* stateHome = std::getenv("XDG_STATE_HOME");
    // The null test must come first, since a path cannot be built from a null pointer. A value
    // such as "state" is relative and gives way to the folder under the home directory.
    const std::filesystem::path base = stateHome && std::filesystem::path(stateHome).is_absolute()
                                           ? std::filesystem::path(stateHome)
                                           : homeDirectory() / ".local" / "state";
    return base / "fm" / "port.journal";
}

PortChoice openPort(std::string_view setting, const SystemPaths& paths) {
    if (setting.empty()) {
        return openHardware(paths);
    }
    if (setting == kSimulated) {
        return {std::make_unique<SimulatedBoard>(defaultJournalPath()), {}};
    }
    // The size test sends a bare "simulated:" to the error below instead of opening a journal with
    // an empty path. For "simulated:/tmp/j" the first 10 characters are dropped, leaving "/tmp/j".
    if (setting.starts_with(kSimulatedAt) && setting.size() > kSimulatedAt.size()) {
        return {std::make_unique<SimulatedBoard>(setting.substr(kSimulatedAt.size())), {}};
    }
    throw PortSettingError("FM_PORT='" + std::string(setting) +
                           "' names no port: leave it unset or empty for the parallel port, or "
                           "set it to 'simulated' or 'simulated:PATH'");
}

}  // namespace fm

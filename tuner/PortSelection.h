#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "Port.h"
#include "SystemPaths.h"

namespace fm {

struct PortChoice {
    std::unique_ptr<Port> port;
    // Why the hardware could not be had and the simulated board stands in; empty otherwise.
    std::string notice;
};

// Opens the port that the FM_PORT setting names:
//   empty            the parallel port at 0x378 through ppdev, else through direct I/O, else
//                    (with a notice) the simulated board at the default journal
//   simulated        the simulated board at the default journal
//   simulated:PATH   the simulated board with its journal at PATH
// Throws PortSettingError for any other value, and what the chosen port throws. The parallel
// port is looked for where `paths` say.
PortChoice openPort(std::string_view setting, const SystemPaths& paths = {});

// $XDG_STATE_HOME/fm/port.journal, or ~/.local/state/fm/port.journal.
std::filesystem::path defaultJournalPath();

}  // namespace fm

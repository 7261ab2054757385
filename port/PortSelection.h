#pragma once

#include <memory>
#include <string>

#include "port/Port.h"
#include "port/PortSettingError.h"
#include "port/SystemPaths.h"

namespace fm {

// How the user chooses the port at `device` ("fmpanel --port /dev/parport0, or ..."): the
// program's words, which the advice gives after each port that the kernel knows.
using ChoosingAdvice = std::string (*)(const std::string& device);

// The setting that names the port, and where the user gave it, for the message that refuses it.
struct PortSetting {
    std::string value;
    // The option, variable or key it was given as: "--port", "FM_PORT" or "port".
    std::string name;
    // The settings file it was read from; empty for the command line and the environment.
    std::string file;
    // How the user would choose another port; where it is null, the ports are listed alone.
    ChoosingAdvice choosing = nullptr;
};

struct PortChoice {
    std::unique_ptr<Port> port;
    // Why the hardware could not be had and the simulated board stands in; empty otherwise.
    std::string notice;
};

// Whether the simulated board stands in for a parallel port that cannot be had.
enum class Fallback { SimulatedBoard, None };

// Throws the PortSettingError that openPort() throws for a setting that names no port, without
// opening anything.
void checkPortSetting(const PortSetting& setting);

// Opens the port that the setting names:
//   empty            the parallel port at 0x378 through ppdev, else through direct I/O, else
//                    (with a notice that lists the ports found, each with setting.choosing)
//                    the simulated board at the default journal, or with Fallback::None a
//                    PortError that says why
//   simulated        the simulated board at the default journal
//   simulated:PATH   the simulated board with its journal at PATH
//   /dev/parportN    that port, whatever its base, through ppdev and nothing else
// Throws PortSettingError for any other value, and what the chosen port throws. The parallel
// port is looked for where `paths` say.
PortChoice openPort(const PortSetting& setting, const SystemPaths& paths = {},
                    Fallback fallback = Fallback::SimulatedBoard);

// $XDG_STATE_HOME/fm/port.journal, or ~/.local/state/fm/port.journal.
std::string defaultJournalPath();

}  // namespace fm

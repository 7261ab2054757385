#pragma once

#include <vector>

#include "app/command/CommandLine.h"
#include "panel/Stations.h"
#include "port/Port.h"

namespace fm {

// Does the command line's actions in their order, without a window or a display: over the
// session bus through the panel that runs on the chosen port, or on the port itself, which it
// holds only while it acts, where none does. Never on the simulated board unless that is the
// port chosen. Prints what --status says on standard output, a failure as one line on standard
// error, and returns the exit status: 0 done, 1 the port or the panel failed, 2 a usage error,
// decided before anything touches the port.
int runActions(const CommandLine& commandLine, int argc, char* argv[]);

// Does `actions` on `port` itself, as it stands: the panel's state is what the board latched.
// Opening the port may have switched the radio; only a switch that was done may leave it so, and
// the port's last control byte is put back on every other way out, a failure's included, which is
// thrown. Returns the exit status.
int actOnPort(Port& port, const Stations& stations, const std::vector<Action>& actions);

}  // namespace fm

#pragma once

#include <string>

namespace fm {

// Asks the panel that holds the port locked at `portPath` to bring its window to the front,
// over the session bus; false when there is no bus, no such panel on it, or it did not answer.
bool raiseRunningPanel(const std::string& portPath);

}  // namespace fm

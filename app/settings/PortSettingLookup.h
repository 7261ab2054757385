#pragma once

#include <optional>
#include <string>

#include "app/settings/Settings.h"
#include "port/PortSelection.h"

namespace fm {

// The port setting from the first place that gives one, with that place: the --port option
// (`option`, its bytes as the command line has them), the FM_PORT variable, then the key port
// of `settings`. A place that is present wins even when it is empty, which means the default
// search. The setting says how to choose a port as choosePortAdvice() does. Throws
// PortSettingError when the settings' port is no text.
PortSetting lookUpPortSetting(const std::optional<std::string>& option, const Settings& settings);

// How the user chooses the port at `device`, on the command line or in the settings file:
// "fmpanel --port /dev/parport0, or port=/dev/parport0 in ~/.config/fm/fm.conf".
std::string choosePortAdvice(const std::string& device);

}  // namespace fm

#pragma once

#include <string>
#include <string_view>

namespace fm {

// The folder that the XDG base directory variable `variable` names, or the folder `underHome` of
// the home directory that stands in for it: where the value is unset, empty or relative.
std::string xdgFolder(const char* variable, std::string_view underHome);

}  // namespace fm

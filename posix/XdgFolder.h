#pragma once

#include <filesystem>

namespace fm {

// The folder that the XDG base directory variable `variable` names, or the folder `underHome` of
// the home directory that stands in for it: where the value is unset, empty or relative.
std::filesystem::path xdgFolder(const char* variable, const std::filesystem::path& underHome);

}  // namespace fm

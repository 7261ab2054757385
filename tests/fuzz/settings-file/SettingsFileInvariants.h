#pragma once

#include <filesystem>
#include <string>

namespace fm::fuzz {

// Gives `bytes` to the settings file's reader and to the hand-made one it replaces, and
// requires the same answers of both: the same refusal of the file, the same keys of each group
// in the same order, and for each key the same value or the same refusal. Throws
// InvariantBroken when they differ.
void checkSettingsFile(const std::string& bytes, const std::filesystem::path& folder);

}  // namespace fm::fuzz

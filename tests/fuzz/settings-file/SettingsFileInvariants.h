#pragma once

#include <filesystem>
#include <string>

namespace fm::fuzz {

// Gives `bytes` to the settings file's reader as the text of a settings file, and to QSettings
// as a file in `folder`. Invariants: no crash or undefined behaviour; the file is refused as no
// key=value lines exactly where QSettings finds a format error; a key the program asks for is
// there exactly where QSettings has it, and its value is QSettings' own text, which holds no
// control characters, or it is refused in one of the documented forms, naming the file and the
// key, for what QSettings reads of it (a list, a typed value, no text) or for a ';' in the file;
// the keys listed for a group that are plain names are the keys QSettings has in it, in the
// order of the file. Throws InvariantBroken when one does not hold.
void checkSettingsFile(const std::string& bytes, const std::filesystem::path& folder);

}  // namespace fm::fuzz

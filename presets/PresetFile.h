#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace fm {

inline constexpr int kPresetCount = 9;

// Slot k of the preset button "k" is element k - 1: a tuning value.
using PresetTable = std::array<std::int32_t, kPresetCount>;

// The preset file: nine lines of decimal integers, each ended by CR LF.
inline constexpr const char* kPresetFileName = "data.ctf";

// Reads all nine lines, then converts them in order, storing each slot as soon as its line
// converts: a read error changes no slot, a bad line leaves it and those after it untouched.
// Throws FileError, or ConversionError with the number of the bad line.
void loadPresets(const std::string& file, PresetTable& presets);

// Replaces the file with the table's nine lines. The new text goes to a fresh file beside it
// that is flushed to disk and renamed over the old one, following a symbolic link and keeping
// the old permission bits: a failure at any step leaves the old file as it was. Throws FileError.
void savePresets(const std::string& file, const PresetTable& presets);

// Puts a copy of the bytes of `file` at `copy`, replacing what was there, the way savePresets
// replaces a file. Returns false, copying nothing, when there is no `file` or it is no regular
// file. Throws FileError, also when `file` is there but cannot be read.
bool keepCopy(const std::string& file, const std::string& copy);

// Whether `file` is a regular file that holds `bytes` and nothing else.
bool holdsExactly(const std::string& file, std::string_view bytes);

// The bytes that savePresets writes.
std::string presetFileText(const PresetTable& presets);

}  // namespace fm

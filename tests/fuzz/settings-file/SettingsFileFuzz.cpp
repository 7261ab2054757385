// Feeds any bytes to the settings file's reader as the text of a settings file; the invariants
// are in SettingsFileInvariants.cpp, which the corpus replay among the unit tests shares.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/settings-file/SettingsFileInvariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fm::fuzz::runFuzzInput(fm::fuzz::checkSettingsFile, data, size);
}

// Feeds any bytes to the preset file loader; the invariants are in PresetFileInvariants.cpp,
// which the corpus replay among the unit tests shares.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/preset-file/PresetFileInvariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fm::fuzz::runFuzzInput(fm::fuzz::checkPresetFile, data, size);
}

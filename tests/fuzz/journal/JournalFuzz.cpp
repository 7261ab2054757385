// Feeds any bytes to the simulated board as its journal; the invariants are in
// JournalInvariants.cpp, which the corpus replay among the unit tests shares.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/journal/JournalInvariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fm::fuzz::runFuzzInput(fm::fuzz::checkJournal, data, size);
}

#pragma once

#include <filesystem>
#include <string>

namespace fm::fuzz {

// Gives `bytes` to the simulated board as its journal, in `folder`. Invariants: no crash or
// undefined behaviour; a journal the board takes gives each register its last write and only
// gains the lines of the new accesses; one it refuses is named by file and line and left as it
// was. Throws InvariantBroken when one does not hold.
void checkJournal(const std::string& bytes, const std::filesystem::path& folder);

}  // namespace fm::fuzz

#pragma once

#include <filesystem>
#include <string>

namespace fm::fuzz {

// Gives `bytes` but the first to the simulated board as its journal, in `folder`, read from its
// end in blocks of a size the first byte chooses (1 to 32). Invariants: no crash or undefined
// behaviour; the board takes the journal exactly when a forward replay of its whole lines finds
// every line after the last bad one (a last line without its line end, longer than any access,
// counts as bad) to hold a write of each register; then each register has its last write and
// the file only loses a torn last line and gains the lines of the new accesses. A journal it
// refuses is named by file and the number and start of the last bad line, and left as it was.
// Throws InvariantBroken when one does not hold.
void checkJournal(const std::string& bytes, const std::filesystem::path& folder);

}  // namespace fm::fuzz

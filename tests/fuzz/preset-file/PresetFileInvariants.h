#pragma once

#include <filesystem>
#include <string>

namespace fm::fuzz {

// Gives `bytes` to the preset file loader as a file in `folder`. Invariants: no crash or
// undefined behaviour; a load that succeeds saves to bytes that load back to the same table; a
// load that fails says why in the documented form and keeps a non-empty run of slots at the
// end untouched; a panel that starts on the file and saves over it keeps the file's bytes,
// in the file or, when the load failed, in the copy beside it. Throws InvariantBroken when one
// does not hold.
void checkPresetFile(const std::string& bytes, const std::filesystem::path& folder);

}  // namespace fm::fuzz

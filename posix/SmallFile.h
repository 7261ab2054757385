#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "posix/ProgramFolder.h"
#include "posix/ReplacementFile.h"

namespace fm {

// The bytes of the small file `name` in `folder`, a record or cache of the program's own: nothing
// where the folder is not open or there is no such file, or where what stands there is none of
// ours (a link, a FIFO, another kind of file, one larger than `largest` bytes), or it cannot be
// read.
std::optional<std::string> readSmallFile(const ProgramFolder& folder, const std::string& name,
                                         std::size_t largest);

// Replaces the small file `name` in `folder` whole with `bytes`, making the folder first where it
// is missing: a process killed while it writes leaves the old file, and a link planted in its
// place is replaced, never followed. Raises the folder's own errno where it cannot be opened,
// and that of every step that failed.
void replaceSmallFile(ProgramFolder& folder, const std::string& name, std::string_view bytes,
                      RaiseError raise);

}  // namespace fm

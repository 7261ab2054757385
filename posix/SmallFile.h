#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "posix/ReplacementFile.h"

namespace fm {

// The bytes of the small file at `path`, a record or cache of the program's own: nothing where
// there is none, or where what stands there is none of ours (a link, a FIFO, another kind of
// file, one larger than `largest` bytes), or it cannot be read.
std::optional<std::string> readSmallFile(const std::filesystem::path& path, std::size_t largest);

// Replaces the small file at `path` whole with `bytes`, making its folder first: a process killed
// while it writes leaves the old file, and a link planted in its place is replaced, never
// followed. Every failed step raises its errno.
void replaceSmallFile(const std::filesystem::path& path, std::string_view bytes, RaiseError raise);

}  // namespace fm

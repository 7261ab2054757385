/*
 * Reads and replaces small files by name inside an open folder, with RegularFile refusing what is
 * not a plain file and ReplacementFile doing the swap.
 */
#include "posix/SmallFile.h"

#include <fcntl.h>

#include "posix/RegularFile.h"

namespace fm {

std::optional<std::string> readSmallFile(const ProgramFolder& folder, const std::string& name,
                                         std::size_t largest) {
    if (!folder.isOpen()) {
        return std::nullopt;
    }
    return RegularFile(folder.get(), name, O_RDONLY | O_NOFOLLOW).readAtMost(largest);
}

void replaceSmallFile(ProgramFolder& folder, const std::string& name, std::string_view bytes,
                      RaiseError raise) {
    folder.makeWhereMissing();
    if (!folder.isOpen()) {
        raise(folder.error());
    }
    // When write() or commit() raises before the rename, the destructor unlinks the new file and
    // the old one stays.
    ReplacementFile replacement(folder.get(), name, raise);
    replacement.write(bytes);
    replacement.commit();
}

}  // namespace fm

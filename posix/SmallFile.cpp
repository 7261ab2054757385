#include "posix/SmallFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix/FileDescriptor.h"

namespace fm {

std::optional<std::string> readSmallFile(const ProgramFolder& folder, const std::string& name,
                                         std::size_t largest) {
    if (!folder.isOpen()) {
        return std::nullopt;
    }
    const FileDescriptor file(::openat(folder.get(), name.c_str(),
                                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!file.isOpen() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    // One byte more than is allowed, to see a file that is too large.
    std::string bytes(largest + 1, '\0');
    const ssize_t count = ::read(file.get(), bytes.data(), bytes.size());
    if (count < 0 || static_cast<std::size_t>(count) > largest) {
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(count));
    return bytes;
}

void replaceSmallFile(ProgramFolder& folder, const std::string& name, std::string_view bytes,
                      RaiseError raise) {
    folder.makeWhereMissing();
    if (!folder.isOpen()) {
        raise(folder.error());
    }
    ReplacementFile replacement(folder.get(), name, raise);
    replacement.write(bytes);
    replacement.commit();
}

}  // namespace fm

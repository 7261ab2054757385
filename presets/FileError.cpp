#include "presets/FileError.h"

#include <cerrno>

namespace fm {

FileError fileErrorFor(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return FileError("Invalid filename");
        case EMFILE:
        case ENFILE:
            return FileError("Too many open files");
        case EACCES:
        case EPERM:
            return FileError("File access denied");
        default:
            return FileError("I/O error " + std::to_string(error));
    }
}

}  // namespace fm

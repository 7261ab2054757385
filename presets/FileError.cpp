/*
 * Maps an errno to its message and pairs both in an exception, so EACCES and EPERM stay distinct
 * behind one text.
 */
#include "presets/FileError.h"

#include <cerrno>

namespace fm {

std::string fileErrorText(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return "Invalid filename";
        case EMFILE:
        case ENFILE:
            return "Too many open files";
        case EACCES:
        case EPERM:
            return "File access denied";
        // EIO, 5 on Linux, gives "I/O error 5".
        default:
            return "I/O error " + std::to_string(error);
    }
}

FileError fileErrorFor(int error) {
    return FileError(fileErrorText(error), error);
}

}  // namespace fm

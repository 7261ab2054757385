#pragma once

#include <string>

#include "posix/SystemError.h"

namespace fm {

// A failed step on the preset file, with the message that its cause gives:
// "File not found", "Invalid filename", "Too many open files", "File access denied" or
// "I/O error N" with the errno number. It keeps the errno of the call that failed; none when the
// file is refused for what it is.
class FileError final : public SystemError {
public:
    using SystemError::SystemError;
};

// The message for errno `error`. ENOENT reads as a folder missing on the path, as it does
// wherever the file itself may be created.
std::string fileErrorText(int error);

// The FileError for errno `error`, which it keeps.
FileError fileErrorFor(int error);

}  // namespace fm

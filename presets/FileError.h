#pragma once

#include <stdexcept>
#include <string>

namespace fm {

// A failed step on the preset file, with the message that its cause gives:
// "File not found", "Invalid filename", "Too many open files", "File access denied" or
// "I/O error N" with the errno number.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The FileError for errno `error`. ENOENT reads as a folder missing on the path, as it does
// wherever the file itself may be created.
FileError fileErrorFor(int error);

}  // namespace fm

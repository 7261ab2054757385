#pragma once

#include <string>
#include <string_view>

#include "posix/FileDescriptor.h"

namespace fm {

// Throws the caller's own exception for the errno of a step that failed.
using RaiseError = void (*)(int error);

// Where a replacement of `file` must land: `file`, or the end of the chain of symbolic links it
// starts. Raises the errno when the chain cannot be followed.
std::string linkTarget(const std::string& file, RaiseError raise);

// Raises the errno when `target` is there and may not be written: the rename would replace a
// read-only file, and the user made it read-only to keep it.
void requireWritable(const std::string& target, RaiseError raise);

// Removes the new files that saves of `file` left when they were killed before their rename:
// beside the file a save lands in, of a save's own name, regular files of the user's own, older
// than an hour, never what a link leads to. Whatever cannot be removed stays, and is no failure.
void removeStaleSaves(const std::string& file);

// The new file of a save: created beside the file it is to replace under a name of its own,
// flushed to disk and renamed over that file by commit(), and removed when it goes without.
// Every step happens in the folder that was open when it began, whatever is put in that
// folder's place meanwhile. Every failed step raises its errno.
class ReplacementFile final {
public:
    // Beside `target`, in the folder that its path leads to.
    ReplacementFile(const std::string& target, RaiseError raise);
    // Beside the file `name` in the open folder `folder`, which must stay open until the end.
    ReplacementFile(int folder, std::string name, RaiseError raise);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    void write(std::string_view bytes);
    void takeModeOf(const std::string& original);
    void commit();

private:
    void create();

    RaiseError raise_;
    // Open where the save found the folder by its path.
    FileDescriptor ownFolder_;
    int folder_;
    std::string target_;
    std::string name_;
    FileDescriptor fd_;
    bool committed_ = false;
};

}  // namespace fm

#pragma once

#include <string>
#include <utility>

#include "posix/FileDescriptor.h"

namespace fm {

// A folder that the program writes in, `fm/` under an XDG base folder, open as a descriptor, so
// that what is read and written there stays in the folder that was checked whatever is put in
// its place meanwhile. The base folder is reached by its path, and may be any link the user
// made; the folder itself is opened without following a link. A link in its place is followed
// only where it is the user's own and lies in a base folder that no one else may write (as a
// dotfile manager makes it): anyone else who may write there could have planted it, and what
// the program writes would land where they chose.
class ProgramFolder final {
public:
    // Opens the folder at `path` where it is there; makes nothing.
    explicit ProgramFolder(std::string path);
    // The folder at `path` that another process opened and handed over as `folder`.
    ProgramFolder(std::string path, FileDescriptor folder)
        : path_(std::move(path)), folder_(std::move(folder)) {}

    // Makes the folder, with mode 0700, and its base folder where they were missing when it was
    // opened, and opens it; but never where a link points.
    void makeWhereMissing();

    const std::string& path() const noexcept { return path_; }
    bool isOpen() const noexcept { return folder_.isOpen(); }
    // The open folder, for the *at() calls.
    int get() const noexcept { return folder_.get(); }
    // Why the folder is not open: the errno of the step that failed, ELOOP for a link refused.
    int error() const noexcept { return error_; }
    // Whether a symbolic link stands in the folder's place that may not be followed.
    bool isRefusedLink() const noexcept { return refusedLink_; }

private:
    void open(bool make);
    void openIn(const FileDescriptor& base, bool make);
    void followLinkIn(const FileDescriptor& base, const char* name);

    std::string path_;
    FileDescriptor folder_;
    int error_ = 0;
    bool refusedLink_ = false;
};

}  // namespace fm

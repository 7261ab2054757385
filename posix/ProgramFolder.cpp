#include "posix/ProgramFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "posix/PathText.h"

namespace fm {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool isSymbolicLink(int base, const char* name) {
    struct stat status {};
    return ::fstatat(base, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

// Whether the link `name` in the folder `base` is the user's own, and no one but the user may
// write `base` to put another in its place. Root may write anywhere, so a folder of root's is
// as closed as one of the user's.
bool isOwnLinkInClosedFolder(int base, const char* name) {
    struct stat folder {};
    struct stat link {};
    const uid_t user = ::geteuid();
    return ::fstat(base, &folder) == 0 && ::fstatat(base, name, &link, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISLNK(link.st_mode) && link.st_uid == user &&
           (folder.st_uid == user || folder.st_uid == 0) &&
           (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

ProgramFolder::ProgramFolder(std::string path) : path_(std::move(path)) {
    open(false);
}

void ProgramFolder::makeWhereMissing() {
    if (!isOpen() && error_ == ENOENT) {
        open(true);
    }
}

void ProgramFolder::open(bool make) {
    const std::string basePath = folderOf(path_);
    if (make) {
        makeFolders(basePath);
    }
    const FileDescriptor base(::open(basePath.c_str(), kFolderFlags));
    error_ = base.isOpen() ? 0 : errno;
    if (base.isOpen()) {
        openIn(base, make);
    }
}

void ProgramFolder::openIn(const FileDescriptor& base, bool make) {
    const std::string name(lastName(path_));
    folder_ = FileDescriptor(::openat(base.get(), name.c_str(), kFolderFlags | O_NOFOLLOW));
    if (!folder_.isOpen() && errno == ENOENT && make) {
        // Another process may make it meanwhile; it is opened as it stands, link or folder.
        if (::mkdirat(base.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
            error_ = errno;
            return;
        }
        folder_ = FileDescriptor(::openat(base.get(), name.c_str(), kFolderFlags | O_NOFOLLOW));
    }
    if (folder_.isOpen()) {
        return;
    }
    error_ = errno;
    if (isSymbolicLink(base.get(), name.c_str())) {
        followLinkIn(base, name.c_str());
    }
}

void ProgramFolder::followLinkIn(const FileDescriptor& base, const char* name) {
    if (!isOwnLinkInClosedFolder(base.get(), name)) {
        refusedLink_ = true;
        error_ = ELOOP;
        return;
    }
    // Only the user can have put another link in its place since, so it is the one checked.
    folder_ = FileDescriptor(::openat(base.get(), name, kFolderFlags));
    error_ = folder_.isOpen() ? 0 : errno;
}

}  // namespace fm

#include "posix/ReplacementFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>

#include "posix/PathText.h"

namespace fm {

namespace {

// Symbolic links followed before the chain counts as a loop, as the kernel counts them.
constexpr int kMaxLinkHops = 40;

// Where a save must land: `file`, or the end of the chain of symbolic links it starts; with the
// errno in `error` when the chain cannot be followed.
std::string followLinks(std::string file, int& error) {
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat status {};
        if (::lstat(file.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return file;
        }
        const std::string next = linkText(file, error);
        if (error) {
            return file;
        }
        file = joinedPath(parentFolder(file), next);
    }
    error = ELOOP;
    return file;
}

// A save's new file is ".NAME." and this many lower-case hexadecimal digits, NAME the file's.
constexpr std::size_t kRandomDigits = 16;

std::string saveNamePrefix(const std::string& target) {
    // GCC 12 warns falsely (-Wrestrict) on "." + std::string; the name is built another way.
    return std::string(1, '.').append(target).append(1, '.');
}

// A name of its own for each save, so that two panels saving in one folder never meet in the
// same new file.
std::string uniqueNameBeside(const std::string& target, RaiseError raise) {
    std::uint64_t random = 0;
    if (::getrandom(&random, sizeof random, 0) != sizeof random) {
        raise(errno);
    }
    char digits[kRandomDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random));
    return saveNamePrefix(target).append(digits);
}

bool isSaveName(std::string_view name, std::string_view prefix) {
    const auto digits = name.substr(std::min(prefix.size(), name.size()));
    return name.starts_with(prefix) && digits.size() == kRandomDigits &&
           std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Whether the entry `name` of the folder `folder` is a save's new file that its save left: a
// regular file of the user's own, no link, older than a save can take.
bool isStaleSave(int folder, const char* name, std::time_t now) {
    constexpr std::time_t kStaleAfter = 60 * 60;
    struct stat status {};
    return ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
           status.st_uid == ::geteuid() && now - status.st_mtime > kStaleAfter;
}

}  // namespace

std::string linkTarget(const std::string& file, RaiseError raise) {
    int error = 0;
    auto target = followLinks(file, error);
    if (error) {
        raise(error);
    }
    return target;
}

void requireWritable(const std::string& target, RaiseError raise) {
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
        raise(errno);
    }
}

void removeStaleSaves(const std::string& file) {
    int error = 0;
    const std::string target = followLinks(file, error);
    const std::string prefix = saveNamePrefix(std::string(lastName(target)));
    DIR* folder = error == 0 ? ::opendir(folderOf(target).c_str()) : nullptr;
    if (!folder) {
        return;
    }
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(folder)) {
        if (isSaveName(entry->d_name, prefix) && isStaleSave(::dirfd(folder), entry->d_name, now)) {
            ::unlinkat(::dirfd(folder), entry->d_name, 0);
        }
    }
    ::closedir(folder);
}

ReplacementFile::ReplacementFile(const std::string& target, RaiseError raise)
    : raise_(raise),
      ownFolder_(::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      folder_(ownFolder_.get()),
      target_(lastName(target)) {
    if (!ownFolder_.isOpen()) {
        raise_(errno);
    }
    create();
}

ReplacementFile::ReplacementFile(int folder, std::string name, RaiseError raise)
    : raise_(raise), folder_(folder), target_(std::move(name)) {
    create();
}

void ReplacementFile::create() {
    // O_EXCL: a name that is taken, by chance or by a planted link, is never written through.
    do {
        name_ = uniqueNameBeside(target_, raise_);
        fd_ = FileDescriptor(
            ::openat(folder_, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    } while (!fd_.isOpen() && errno == EEXIST);
    if (!fd_.isOpen()) {
        raise_(errno);
    }
}

ReplacementFile::~ReplacementFile() {
    if (!committed_) {
        ::unlinkat(folder_, name_.c_str(), 0);
    }
}

void ReplacementFile::write(std::string_view bytes) {
    if (const int error = writeAll(fd_.get(), bytes)) {
        raise_(error);
    }
}

void ReplacementFile::takeModeOf(const std::string& original) {
    struct stat status {};
    if (::stat(original.c_str(), &status) == 0 &&
        ::fchmod(fd_.get(), status.st_mode & 07777) != 0) {
        raise_(errno);
    }
}

void ReplacementFile::commit() {
    if (::fsync(fd_.get()) != 0) {
        raise_(errno);
    }
    if (const int error = fd_.close()) {
        raise_(error);
    }
    if (::renameat(folder_, name_.c_str(), folder_, target_.c_str()) != 0) {
        raise_(errno);
    }
    committed_ = true;
    // Makes the rename itself durable. The new file is in place by now whatever this returns, so
    // a failure here is no failure of the save.
    ::fsync(folder_);
}

}  // namespace fm

#include "posix/LockHolder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

namespace fm {

namespace {

// The kernel's name of a file in /proc/locks: "MAJOR:MINOR:INODE", the device numbers in
// hexadecimal and the inode in decimal.
bool namesFile(const std::string& field, const struct stat& file) {
    unsigned int deviceMajor = 0;
    unsigned int deviceMinor = 0;
    unsigned long long inode = 0;
    char colon1 = 0;
    char colon2 = 0;
    std::istringstream in(field);
    in >> std::hex >> deviceMajor >> colon1 >> deviceMinor >> colon2 >> std::dec >> inode;
    return in && colon1 == ':' && colon2 == ':' && deviceMajor == major(file.st_dev) &&
           deviceMinor == minor(file.st_dev) && inode == file.st_ino;
}

// The holder named by one line of /proc/locks, such as
//   "1: FLOCK  ADVISORY  WRITE 3735 fe:00:10953266 0 EOF";
// a waiter's line ("1: -> FLOCK ...") holds nothing.
std::optional<pid_t> holderIn(const std::string& line, const struct stat& file) {
    std::istringstream in(line);
    std::string number;
    std::string type;
    std::string mode;
    std::string access;
    long long pid = 0;
    std::string where;
    in >> number >> type >> mode >> access >> pid >> where;
    if (!in || type != "FLOCK" || !namesFile(where, file)) {
        return std::nullopt;
    }
    return static_cast<pid_t>(pid);
}

// The process that took the lock on `file`, as /proc/locks names it.
std::optional<pid_t> lockTaker(const struct stat& file) {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        if (const auto holder = holderIn(line, file)) {
            return holder;
        }
    }
    return std::nullopt;
}

// The names in the folder at `path`; none when it cannot be read.
std::vector<std::string> entriesOf(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* folder = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(folder)) {
            if (entry->d_name[0] != '.') {
                names.emplace_back(entry->d_name);
            }
        }
        ::closedir(folder);
    }
    return names;
}

// Whether the open file that /proc/PID/fdinfo/FD at `fdInfo` describes carries a lock on `file`:
// the kernel lists each such lock there as "lock:" and the lock's line of /proc/locks.
bool carriesLock(const std::string& fdInfo, const struct stat& file) {
    constexpr std::string_view kLockField = "lock:";
    std::ifstream info(fdInfo);
    for (std::string line; std::getline(info, line);) {
        if (line.starts_with(kLockField) && holderIn(line.substr(kLockField.size()), file)) {
            return true;
        }
    }
    return false;
}

// A process whose open file carries the lock on `file`. Only one's own processes show their open
// files, which is enough: the holders that matter, panels and their keepers, are the user's own.
std::optional<pid_t> processCarryingLock(const struct stat& file) {
    for (const std::string& name : entriesOf("/proc")) {
        pid_t process = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), process);
        if (error != std::errc{} || end != name.data() + name.size()) {
            continue;
        }
        const std::string fdInfo = "/proc/" + name + "/fdinfo/";
        for (const std::string& fd : entriesOf(fdInfo)) {
            if (carriesLock(fdInfo + fd, file)) {
                return process;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<pid_t> lockHolder(const std::string& path) {
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0) {
        return std::nullopt;
    }
    if (const auto taker = lockTaker(file)) {
        return taker;
    }
    return processCarryingLock(file);
}

}  // namespace fm

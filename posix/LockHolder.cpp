#include "posix/LockHolder.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>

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

}  // namespace

std::optional<pid_t> lockHolder(const std::string& path) {
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0) {
        return std::nullopt;
    }
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        if (const auto holder = holderIn(line, file)) {
            return holder;
        }
    }
    return std::nullopt;
}

}  // namespace fm

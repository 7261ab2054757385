/*
 * Picks a base folder from the environment, falling back to one under the home directory.
 */
#include "posix/XdgFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace fm {

namespace {

std::filesystem::path homeDirectory() {
    // An empty HOME counts as unset; the password database comes next, then "/".
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    const passwd* user = ::getpwuid(::getuid());
    return user ? user->pw_dir : "/";
}

}  // namespace

std::filesystem::path xdgFolder(const char* variable, const std::filesystem::path& underHome) {
    const char* value = std::getenv(variable);
    // A relative value such as "cache" is ignored.
    return value && std::filesystem::path(value).is_absolute() ? std::filesystem::path(value)
                                                               : homeDirectory() / underHome;
}

}  // namespace fm

/*
 * Picks a base folder from an environment variable, falling back to a folder under the home
 * directory.
 */
#include "posix/XdgFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "posix/PathText.h"

namespace fm {

namespace {

std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    // Reached with HOME unset or empty; a user without an entry gets "/".
    const passwd* user = ::getpwuid(::getuid());
    return user ? user->pw_dir : "/";
}

}  // namespace

std::string xdgFolder(const char* variable, std::string_view underHome) {
    const char* value = std::getenv(variable);
    return value && isAbsolutePath(value) ? value : joinedPath(homeDirectory(), underHome);
}

}  // namespace fm

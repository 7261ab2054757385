/*
 * Looks up the real user id, not the effective one.
 */
#include "posix/UserName.h"

#include <pwd.h>
#include <unistd.h>

namespace fm {

std::string userName() {
    const passwd* user = ::getpwuid(::getuid());
    return user ? user->pw_name : "$USER";
}

}  // namespace fm

#pragma once

#include <string.h>

#include <functional>
#include <string>

#include "posix/SystemError.h"

namespace fm::test {

// The errno that the failure of `operation` keeps, by its name ("ENOENT"); "none" for a failure
// that no system call reported, "ok" when nothing failed. Any other exception goes on.
inline std::string causeOf(const std::function<void()>& operation) {
    try {
        operation();
        return "ok";
    } catch (const fm::SystemError& error) {
        const std::error_code& code = error.code();
        if (!code) {
            return "none";
        }
        const char* name = ::strerrorname_np(code.value());
        return name ? name : std::to_string(code.value());
    }
}

}  // namespace fm::test

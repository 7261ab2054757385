#include "posix/SystemError.h"

#include <string.h>

namespace fm {

std::string systemReason(int error) {
    // strerrordesc_np is glibc's untranslated strerror; it has no text for unknown numbers.
    if (const char* description = ::strerrordesc_np(error)) {
        return description;
    }
    return "Unknown error " + std::to_string(error);
}

std::string withSystemReason(const std::string& what, int error) {
    return what + ": " + systemReason(error);
}

}  // namespace fm

#include "posix/SystemError.h"

#include <string.h>

namespace fm {

SystemError::SystemError(const std::string& message, int error)
    : std::runtime_error(message),
      code_(error == 0 ? std::error_code() : std::error_code(error, std::generic_category())) {}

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

/*
 * Builds error text by appending the system's description of an errno value.
 */
#include "PortError.h"

#include <cstring>

namespace fm {

std::string withSystemReason(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

}  // namespace fm

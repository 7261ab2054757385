#pragma once

#include <string>

namespace fm {

// The system's description of errno `error` in English, whatever the user's locale: messages
// put it beside texts of our own, which are English, and scripts match them.
std::string systemReason(int error);

// "<what>: <the system's reason for errno>"
std::string withSystemReason(const std::string& what, int error);

}  // namespace fm

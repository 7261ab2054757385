#pragma once

#include <stdexcept>
#include <string>
#include <system_error>

namespace fm {

// A failure that keeps the errno of the system call that failed, as code(), so that a caller can
// tell causes apart without reading a message meant for the user. code() is empty for a failure
// that no system call reported, such as a file of the wrong kind. The message is the thrower's
// own, which a std::system_error would extend with the system's text in the user's language.
class SystemError : public std::runtime_error {
public:
    explicit SystemError(const std::string& message, int error = 0);

    const std::error_code& code() const noexcept { return code_; }

private:
    std::error_code code_;
};

// The system's description of errno `error` in English, whatever the user's locale: messages
// put it beside texts of our own, which are English, and scripts match them.
std::string systemReason(int error);

// "<what>: <the system's reason for errno>"
std::string withSystemReason(const std::string& what, int error);

}  // namespace fm

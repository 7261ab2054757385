#pragma once

#include "posix/SystemError.h"

namespace fm {

// The setting names no port this program knows, or the settings file that would give it cannot
// be read as one.
class PortSettingError final : public SystemError {
public:
    using SystemError::SystemError;
};

}  // namespace fm

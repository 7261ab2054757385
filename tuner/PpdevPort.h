#pragma once

#include <filesystem>
#include <string>

#include "FileDescriptor.h"
#include "Port.h"
#include "SystemPaths.h"

namespace fm {

// The port through the kernel's ppdev driver: /dev/parportN, locked and claimed for the life of
// the object.
class PpdevPort final : public Port {
public:
    explicit PpdevPort(const std::string& device);
    ~PpdevPort() override;

    std::uint8_t read(Register reg) override;
    void write(Register reg, std::uint8_t value) override;

    // The parportN device whose base address is `base`, as the kernel lists its ports. Throws
    // PortError when no port has that base.
    static std::string deviceWithBase(std::uint16_t base, const SystemPaths& paths = {});

private:
    void control(unsigned long request, std::uint8_t* value, const char* what);

    std::string device_;
    FileDescriptor file_;
};

}  // namespace fm

#pragma once

#include <chrono>
#include <string>

#include "port/Port.h"
#include "port/SystemPaths.h"
#include "posix/FileDescriptor.h"

namespace fm {

// How long a claim waits for another program to free the port before it gives up.
inline constexpr std::chrono::milliseconds kClaimPatience{2000};

// A parallel port through the kernel's ppdev driver: /dev/parportN, at whatever base, locked
// and claimed for the life of the object. The lock is taken on an open file of its own, which
// never claims: the claim is made on another.
class PpdevPort final : public Port {
public:
    // Throws PortBusy at once when another panel holds the port, and when another program
    // still holds it after `patience`. The kernel's list of ports is looked for where `paths`
    // say.
    explicit PpdevPort(const std::string& device, const SystemPaths& paths = {},
                       std::chrono::milliseconds patience = kClaimPatience);
    // The port whose claimed file `file` another process handed over: the claim stays theirs.
    PpdevPort(HandedOver, std::string device, FileDescriptor file);
    ~PpdevPort() override;

    std::uint8_t read(Register reg) override;
    void write(Register reg, std::uint8_t value) override;
    std::vector<int> openFiles() const override { return {lock_.get(), file_.get()}; }
    std::vector<std::string> handOver() const override;

    const std::string& device() const { return device_; }

    // The parportN device whose base address is `base`, as the kernel lists its ports. Throws
    // PortError when no port has that base.
    static std::string deviceWithBase(std::uint16_t base, const SystemPaths& paths = {});

private:
    void control(unsigned long request, std::uint8_t* value, const char* what);

    std::string device_;
    FileDescriptor lock_;
    FileDescriptor file_;
};

// Why a user may not open `device`, with what lets them: the group that owns it and the command
// that adds them to it.
std::string permissionAdvice(const std::string& device);

// The command that adds the user, by the name the system knows them by, to `group`.
std::string joinGroupCommand(const std::string& group);

}  // namespace fm

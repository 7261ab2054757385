#pragma once

#include "port/Port.h"
#include "port/SystemPaths.h"
#include "posix/FileDescriptor.h"

namespace fm {

// The first parallel port through x86 IN and OUT instructions, granted by ioperm(); needs
// CAP_SYS_RAWIO. /dev/port, which needs the same right, is locked so that two panels never
// share the port.
class DirectIoPort final : public Port {
public:
    explicit DirectIoPort(const SystemPaths& paths = {});
    // The port of a process that holds the I/O permission from the one that was granted it: a
    // child inherits it, and execve() keeps it.
    explicit DirectIoPort(HandedOver) {}
    ~DirectIoPort() override;

    std::uint8_t read(Register reg) override;
    void write(Register reg, std::uint8_t value) override;
    std::vector<int> openFiles() const override { return {lock_.get()}; }
    std::vector<std::string> handOver() const override { return {"direct"}; }

private:
    FileDescriptor lock_;
};

}  // namespace fm

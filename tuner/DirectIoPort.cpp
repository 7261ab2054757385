#include "DirectIoPort.h"

#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "LockedFile.h"
#include "PortError.h"
#include "SystemError.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define FM_HAS_PORT_IO 1
#endif

namespace fm {

namespace {

// Data, status and control: the three registers from the base on.
constexpr unsigned long kRegisterCount = 3;

#ifdef FM_HAS_PORT_IO
// Port I/O to an address where nothing answers succeeds all the same, so the firmware's list
// of devices must show a parallel port (PNP0400, or PNP0401 for ECP) before we rely on one.
void requireListedParallelPort(const std::filesystem::path& pnpDevices) {
    std::error_code error;
    for (const auto& device : std::filesystem::directory_iterator(pnpDevices, error)) {
        std::ifstream ids(device.path() / "id");
        for (std::string id; ids >> id;) {
            if (id == "PNP0400" || id == "PNP0401") {
                return;
            }
        }
    }
    throw PortError("the firmware lists no parallel port (" + pnpDevices.string() + ")");
}
#endif

FileDescriptor lockedDevPort([[maybe_unused]] const SystemPaths& paths) {
#ifdef FM_HAS_PORT_IO
    requireListedParallelPort(paths.pnpDevices);
    return openLocked(paths.devices / "port", O_RDONLY);
#else
    throw PortError("direct port I/O exists only on x86");
#endif
}

}  // namespace

DirectIoPort::DirectIoPort(const SystemPaths& paths) : lock_(lockedDevPort(paths)) {
#ifdef FM_HAS_PORT_IO
    if (::ioperm(kPortBase, kRegisterCount, 1) != 0) {
        throw PortError(withSystemReason("ioperm", errno));
    }
#endif
}

DirectIoPort::~DirectIoPort() {
#ifdef FM_HAS_PORT_IO
    ::ioperm(kPortBase, kRegisterCount, 0);
#endif
}

std::uint8_t DirectIoPort::read([[maybe_unused]] Register reg) {
#ifdef FM_HAS_PORT_IO
    return ::inb(static_cast<unsigned short>(reg));
#else
    return 0;
#endif
}

void DirectIoPort::write([[maybe_unused]] Register reg, [[maybe_unused]] std::uint8_t value) {
#ifdef FM_HAS_PORT_IO
    ::outb(value, static_cast<unsigned short>(reg));
#endif
}

}  // namespace fm

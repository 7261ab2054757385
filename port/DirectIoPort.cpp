#include "port/DirectIoPort.h"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "port/LockedFile.h"
#include "port/ParallelPorts.h"
#include "port/PortError.h"
#include "posix/PathText.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define FM_HAS_PORT_IO 1
#endif

namespace fm {

namespace {

// Data, status and control: the three registers from the base on.
constexpr unsigned long kRegisterCount = 3;

#ifdef FM_HAS_PORT_IO
// Port I/O to an address where nothing answers succeeds all the same: a machine whose only
// port sits elsewhere would take every write and drive nothing. So a port must be listed with
// its I/O range right at the base.
void requireListedPort(const SystemPaths& paths) {
    if (!parallelPortListedAt(kPortBase, paths)) {
        throw PortError("no parallel port is listed at " + hexAddress(kPortBase) + " (" +
                        paths.pnpDevices + ", " + paths.parportList + ")");
    }
}

unsigned short addressOf(Register reg) {
    return static_cast<unsigned short>(kPortBase + static_cast<unsigned>(reg));
}
#endif

FileDescriptor lockedDevPort([[maybe_unused]] const SystemPaths& paths) {
#ifdef FM_HAS_PORT_IO
    requireListedPort(paths);
    return openLocked(joinedPath(paths.devices, "port"), O_RDONLY);
#else
    throw PortError("direct port I/O exists only on x86");
#endif
}

}  // namespace

DirectIoPort::DirectIoPort(const SystemPaths& paths) : lock_(lockedDevPort(paths)) {
#ifdef FM_HAS_PORT_IO
    if (::ioperm(kPortBase, kRegisterCount, 1) != 0) {
        throw portErrorFor("ioperm", errno);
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
    return ::inb(addressOf(reg));
#else
    return 0;
#endif
}

void DirectIoPort::write([[maybe_unused]] Register reg, [[maybe_unused]] std::uint8_t value) {
#ifdef FM_HAS_PORT_IO
    ::outb(value, addressOf(reg));
#endif
}

}  // namespace fm

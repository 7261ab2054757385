/*
 * Reaches the port's data and control registers through ioctl calls on a ppdev device. The device
 * is found by matching a base address against the kernel's list, then locked, then claimed; the
 * claim lasts until the object is destroyed. Failed register accesses become PortError with the
 * device and request named.
 */
#include "PpdevPort.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <charconv>
#include <fstream>

#include "LockedFile.h"
#include "PortError.h"
#include "SystemError.h"

namespace fm {

PpdevPort::PpdevPort(const std::string& device)
    : device_(device), file_(openLocked(device, O_RDWR)) {
    // A throw here skips the destructor, so PPRELEASE is issued only for a port that was really
    // claimed.
    if (::ioctl(file_.get(), PPCLAIM) != 0) {
        throw PortError(withSystemReason(device_ + ": PPCLAIM", errno));
    }
}

// The body runs before the members are destroyed, so the descriptor is still there for the
// release.
PpdevPort::~PpdevPort() {
    ::ioctl(file_.get(), PPRELEASE);
}

std::uint8_t PpdevPort::read(Register reg) {
    std::uint8_t value = 0;
    if (reg == Register::Data) {
        control(PPRDATA, &value, "PPRDATA");
    } else {
        control(PPRCONTROL, &value, "PPRCONTROL");
    }
    return value;
}

void PpdevPort::write(Register reg, std::uint8_t value) {
    if (reg == Register::Data) {
        control(PPWDATA, &value, "PPWDATA");
    } else {
        control(PPWCONTROL, &value, "PPWCONTROL");
    }
}

void PpdevPort::control(unsigned long request, std::uint8_t* value, const char* what) {
    if (::ioctl(file_.get(), request, value) != 0) {
        throw PortError(withSystemReason(device_ + ": " + what, errno));
    }
}

std::string PpdevPort::deviceWithBase(std::uint16_t base, const SystemPaths& paths) {
    std::error_code error;
    // When the folder cannot be opened, the error overload yields an empty range, and the check
    // after the loop reports it.
    for (const auto& entry : std::filesystem::directory_iterator(paths.parportList, error)) {
        // base-addr holds the base and the high base in decimal, tab-separated.
        std::ifstream baseAddr(entry.path() / "base-addr");
        unsigned long listed = 0;
        // Only the first number is read: "888 1912" gives 888, which is 0x378. An entry without a
        // readable base-addr is passed over.
        if (baseAddr >> listed && listed == base) {
            return (paths.devices / entry.path().filename()).string();
        }
    }
    if (error) {
        throw PortError("the kernel knows no parallel port (" +
                        withSystemReason(paths.parportList.string(), error.value()) + ")");
    }
    // A 16-bit base needs at most four hex digits. to_chars adds no terminator, so the text is
    // taken from the range up to `end`.
    char hex[8];
    const auto end = std::to_chars(hex, hex + sizeof hex, base, 16).ptr;
    throw PortError("the kernel lists no parallel port at 0x" + std::string(hex, end));
}

}  // namespace fm

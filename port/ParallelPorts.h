#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "port/SystemPaths.h"

namespace fm {

// A parallel port as the kernel lists it: its ppdev device and its base address.
struct ListedPort {
    std::string device;
    std::uint16_t base;

    bool operator==(const ListedPort&) const = default;
};

// The parallel ports the kernel knows, by their numbers: parport0, parport1, ... Sets `error`
// when the kernel's list cannot be read (no parport driver is loaded).
std::vector<ListedPort> listedPorts(const SystemPaths& paths, std::error_code& error);

// Whether the kernel or the firmware lists a parallel port whose I/O range starts at `base`.
bool parallelPortListedAt(std::uint16_t base, const SystemPaths& paths);

// The USB printer adapters (usb/lpN under the device folder), which pass printer data only.
std::vector<std::string> usbPrinterAdapters(const SystemPaths& paths);

// "0x378"
std::string hexAddress(std::uint16_t address);

}  // namespace fm

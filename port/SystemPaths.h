#pragma once

#include <string>

namespace fm {

// Where the system shows its parallel ports. Tests point these at fixture trees.
struct SystemPaths {
    // The kernel's list of parallel ports: one folder per port, with its base-addr.
    std::string parportList = "/proc/sys/dev/parport";
    // Device files: parportN for ppdev, port for direct I/O.
    std::string devices = "/dev";
    // The firmware's devices, each with its PNP ids.
    std::string pnpDevices = "/sys/bus/pnp/devices";
};

}  // namespace fm

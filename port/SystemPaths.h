#pragma once

#include <filesystem>

namespace fm {

// Where the system shows its parallel ports. Tests point these at fixture trees.
struct SystemPaths {
    // The kernel's list of parallel ports: one folder per port, with its base-addr.
    std::filesystem::path parportList = "/proc/sys/dev/parport";
    // Device files: parportN for ppdev, port for direct I/O.
    std::filesystem::path devices = "/dev";
    // The firmware's devices, each with its PNP ids.
    std::filesystem::path pnpDevices = "/sys/bus/pnp/devices";
};

}  // namespace fm

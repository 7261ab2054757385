/*
 * Looks for parallel ports in two places, the kernel's parport list and the firmware's device
 * folders, and for USB printer adapters under the device folder. Each call reads the folders that
 * SystemPaths names afresh and keeps nothing between calls. A folder that cannot be opened counts
 * as empty, and only listedPorts() passes the error on.
 */
#include "port/ParallelPorts.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace fm {

namespace {

// parport2 before parport10.
bool byNumber(const ListedPort& a, const ListedPort& b) {
    // The shorter path sorts first and text decides between equal lengths, which gives number
    // order because the paths differ only after a common prefix.
    return std::pair(a.device.size(), a.device) < std::pair(b.device.size(), b.device);
}

bool isParallelPortId(std::string_view id) {
    // PNP0400 is the standard port, PNP0401 the ECP one.
    return id == "PNP0400" || id == "PNP0401";
}

bool hasParallelPortId(const std::filesystem::path& device) {
    std::ifstream ids(device / "id");
    // A device may list several ids, and one match is enough; a missing file yields none.
    for (std::string id; ids >> id;) {
        if (isParallelPortId(id)) {
            return true;
        }
    }
    return false;
}

// The resources file names each range as "io 0x378-0x37f".
bool hasIoRangeAt(const std::filesystem::path& device, std::uint16_t base) {
    std::ifstream resources(device / "resources");
    // The closing dash makes the whole base match: 0x37 must not be found in "io 0x378-0x37f".
    const std::string start = "io " + hexAddress(base) + "-";
    for (std::string line; std::getline(resources, line);) {
        if (line.starts_with(start)) {
            return true;
        }
    }
    return false;
}

bool firmwareListsPortAt(std::uint16_t base, const SystemPaths& paths) {
    std::error_code error;
    for (const auto& device : std::filesystem::directory_iterator(paths.pnpDevices, error)) {
        if (hasParallelPortId(device.path()) && hasIoRangeAt(device.path(), base)) {
            return true;
        }
    }
    return false;
}

bool kernelListsPortAt(std::uint16_t base, const SystemPaths& paths) {
    std::error_code error;
    const auto ports = listedPorts(paths, error);
    return std::ranges::any_of(ports, [&](const ListedPort& port) { return port.base == base; });
}

}  // namespace

std::vector<ListedPort> listedPorts(const SystemPaths& paths, std::error_code& error) {
    std::vector<ListedPort> ports;
    for (const auto& entry : std::filesystem::directory_iterator(paths.parportList, error)) {
        // base-addr holds the base and the high base in decimal, tab-separated.
        std::ifstream baseAddr(entry.path() / "base-addr");
        unsigned long base = 0;
        // An entry without a readable number is skipped, and so is a base over 16 bits, which the
        // cast would cut to a wrong port: 66424 (0x10378) would become 0x378.
        if (baseAddr >> base && base <= 0xffff) {
            ports.push_back(
                {(std::filesystem::path(paths.devices) / entry.path().filename()).string(),
                 static_cast<std::uint16_t>(base)});
        }
    }
    std::ranges::sort(ports, byNumber);
    return ports;
}

bool parallelPortListedAt(std::uint16_t base, const SystemPaths& paths) {
    // The firmware is asked only when the kernel lists no such port, as when no parport driver is
    // loaded.
    return kernelListsPortAt(base, paths) || firmwareListsPortAt(base, paths);
}

std::vector<std::string> usbPrinterAdapters(const SystemPaths& paths) {
    std::vector<std::string> adapters;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(paths.devices) / "usb", error)) {
        if (entry.path().filename().string().starts_with("lp")) {
            adapters.push_back(entry.path().string());
        }
    }
    // Plain text order, so lp10 comes before lp2.
    std::ranges::sort(adapters);
    return adapters;
}

std::string hexAddress(std::uint16_t address) {
    // Four digits hold the largest address, ffff; to_chars adds no terminating null, hence the
    // string built from both ends.
    char digits[4];
    const auto end = std::to_chars(digits, digits + sizeof digits, address, 16).ptr;
    return "0x" + std::string(digits, end);
}

}  // namespace fm

#pragma once

#include <string>
#include <utility>

namespace fm {

// Owns one open file descriptor.
class DeviceFile final {
public:
    // Opens path and takes an exclusive advisory lock on it without waiting: throws PortBusy
    // when another panel holds it and PortError for any other failure.
    DeviceFile(const std::string& path, int flags);
    ~DeviceFile();

    DeviceFile(DeviceFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    DeviceFile& operator=(DeviceFile&&) = delete;
    DeviceFile(const DeviceFile&) = delete;
    DeviceFile& operator=(const DeviceFile&) = delete;

    int fd() const noexcept { return fd_; }

private:
    int fd_;
};

}  // namespace fm

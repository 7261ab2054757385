#include "port/RecordedControlPort.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <system_error>

#include "port/PortError.h"
#include "posix/FileDescriptor.h"
#include "posix/ReplacementFile.h"

namespace fm {

namespace {

// The byte in the record at `path`: a decimal number and a line end. Nothing where there is no
// record, or where what stands there is no record of ours: a link, a FIFO, another kind of file.
std::optional<std::uint8_t> readRecord(const std::filesystem::path& path) {
    const FileDescriptor file(
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!file.isOpen() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    char text[8] = {};
    const ssize_t count = ::read(file.get(), text, sizeof text);
    if (count < 2 || text[count - 1] != '\n') {
        return std::nullopt;
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text, text + count - 1, value);
    if (error != std::errc() || end != text + count - 1 || value > 0xff) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

[[noreturn]] void cannotRecord(int error) {
    throw portErrorFor("The record of the radio's on/off line cannot be written", error);
}

// Replaces the record whole, so that a process killed while it writes leaves the old one; the
// record itself, never what a link planted in its place leads to.
void writeRecord(const std::filesystem::path& path, std::uint8_t value) {
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    ReplacementFile replacement(path, cannotRecord);
    replacement.write(std::to_string(value) + "\n");
    replacement.commitAs(path);
}

}  // namespace

RecordedControlPort::RecordedControlPort(std::unique_ptr<Port> port, std::filesystem::path record)
    : port_(std::move(port)), record_(std::move(record)), recorded_(readRecord(record_)) {}

std::uint8_t RecordedControlPort::read(Register reg) {
    if (reg == Register::Control && recorded_) {
        return *recorded_;
    }
    return port_->read(reg);
}

void RecordedControlPort::write(Register reg, std::uint8_t value) {
    port_->write(reg, value);
    if (reg == Register::Control) {
        recorded_ = value;
        writeRecord(record_, value);
    }
}

void RecordedControlPort::putBackControl() {
    if (recorded_) {
        port_->write(Register::Control, *recorded_);
    }
}

std::filesystem::path controlRecordPath(const std::filesystem::path& stateFolder,
                                        const std::string& device) {
    return stateFolder / (std::filesystem::path(device).filename().string() + ".control");
}

}  // namespace fm

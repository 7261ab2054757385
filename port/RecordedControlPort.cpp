#include "port/RecordedControlPort.h"

#include <cerrno>
#include <charconv>
#include <string>
#include <system_error>

#include "port/PortError.h"
#include "posix/SmallFile.h"

namespace fm {

namespace {

// The byte in the record at `path`: a decimal number and a line end. Nothing where there is no
// record, or where what stands there is no record of ours.
std::optional<std::uint8_t> readRecord(const std::filesystem::path& path) {
    const auto text = readSmallFile(path, 8);
    if (!text || text->size() < 2 || text->back() != '\n') {
        return std::nullopt;
    }
    const char* const last = text->data() + text->size() - 1;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text->data(), last, value);
    if (error != std::errc() || end != last || value > 0xff) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

[[noreturn]] void cannotRecord(int error) {
    throw portErrorFor("The record of the radio's on/off line cannot be written", error);
}

// Replaces the record whole, so that a process killed while it writes leaves the old one.
void writeRecord(const std::filesystem::path& path, std::uint8_t value) {
    replaceSmallFile(path, std::to_string(value) + "\n", cannotRecord);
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

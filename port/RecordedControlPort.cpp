/*
 * Keeps the last control byte in memory and in a small file, and answers control reads from memory
 * once a byte is known. The file is read at construction; after that a control write goes to the
 * wrapped port, then to memory, then to the file. Data register traffic passes straight through.
 * For another process the port describes itself in words that include a descriptor number, and the
 * constructor taking those words reads the record afresh.
 */
#include "port/RecordedControlPort.h"

#include <cerrno>
#include <charconv>
#include <string>
#include <system_error>

#include "port/PortError.h"
#include "posix/PathText.h"
#include "posix/SmallFile.h"

namespace fm {

namespace {

// The byte in the record `name` in `folder`: a decimal number and a line end. Nothing where there
// is no record, or where what stands there is no record of ours.
std::optional<std::uint8_t> readRecord(const ProgramFolder& folder, const std::string& name) {
    const auto text = readSmallFile(folder, name, 8);
    if (!text || text->size() < 2 || text->back() != '\n') {
        return std::nullopt;
    }
    // `last` points at the line end, and the digits must fill all that stands before it: "12\n"
    // gives 12, but "12 \n" stops at the space and "256\n" exceeds a byte, so both count as no
    // record.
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
void writeRecord(ProgramFolder& folder, const std::string& name, std::uint8_t value) {
    replaceSmallFile(folder, name, std::to_string(value) + "\n", cannotRecord);
}

constexpr char kFolderNotOpen[] = "-";

ProgramFolder handedOverFolder(const std::string& path, const std::string& file) {
    if (file == kFolderNotOpen) {
        return ProgramFolder(path);
    }
    return ProgramFolder(path, FileDescriptor(std::stoi(file)));
}

}  // namespace

RecordedControlPort::RecordedControlPort(std::unique_ptr<Port> port, ProgramFolder folder,
                                         std::string name)
    : port_(std::move(port)),
      folder_(std::move(folder)),
      name_(std::move(name)),
      recorded_(readRecord(folder_, name_)) {}

// The caller has already taken off the leading "recorded"; at least three words must remain, as
// they are indexed unchecked.
RecordedControlPort::RecordedControlPort(HandedOver, std::span<const std::string> words,
                                         std::unique_ptr<Port> port)
    : RecordedControlPort(std::move(port), handedOverFolder(words[1], words[2]), words[0]) {}

std::vector<std::string> RecordedControlPort::handOver() const {
    std::vector<std::string> words{
        "recorded", name_, folder_.path(),
        folder_.isOpen() ? std::to_string(folder_.get()) : std::string(kFolderNotOpen)};
    const auto recorded = port_->handOver();
    words.insert(words.end(), recorded.begin(), recorded.end());
    return words;
}

std::uint8_t RecordedControlPort::read(Register reg) {
    if (reg == Register::Control && recorded_) {
        return *recorded_;
    }
    return port_->read(reg);
}

void RecordedControlPort::write(Register reg, std::uint8_t value) {
    // The port goes first: if it throws, memory and file keep the earlier byte. Memory is set
    // before the file, so reads here stay right even when the record cannot be written.
    port_->write(reg, value);
    if (reg == Register::Control) {
        recorded_ = value;
        writeRecord(folder_, name_, value);
    }
}

std::vector<int> RecordedControlPort::openFiles() const {
    auto files = port_->openFiles();
    if (folder_.isOpen()) {
        files.push_back(folder_.get());
    }
    return files;
}

void RecordedControlPort::putBackControl() {
    if (recorded_) {
        // Bypasses write(), since this byte came from the record or was already sent there.
        port_->write(Register::Control, *recorded_);
    }
}

std::string controlRecordName(const std::string& device) {
    return std::string(lastName(device)) + ".control";
}

}  // namespace fm

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "port/Port.h"
#include "posix/ProgramFolder.h"

namespace fm {

// A port whose control register does not read back what was last written to it: on ppdev each
// claim of the port writes the kernel's own byte there (0x0C, whose off bit reads "on" to the
// board). The last control byte written to it by any of the panel, its keeper and a command is
// kept in a small file, the record `name` in `folder`; a read of the control register gives that
// byte, and putBackControl() writes it over what the claim left. Where there is no record yet,
// reads are the port's own. The folder is made at the first record where it is missing, and
// stays open for the port's life, the keeper's included, so that each record lands in the folder
// that was checked.
class RecordedControlPort final : public Port {
public:
    RecordedControlPort(std::unique_ptr<Port> port, ProgramFolder folder, std::string name);
    // The port that another process handed over, as its handOver() words after the first name
    // it; `port` is the recorded port it handed over with them.
    RecordedControlPort(HandedOver, std::span<const std::string> words, std::unique_ptr<Port> port);

    std::uint8_t read(Register reg) override;
    // Writes, then records a control byte. Throws PortError naming the record when it cannot be
    // kept, once the port has the byte.
    void write(Register reg, std::uint8_t value) override;
    std::vector<int> openFiles() const override;
    // The record's name, its folder's path and open file ("-" where it is not open), then the
    // recorded port's words.
    std::vector<std::string> handOver() const override;
    void putBackControl() override;

    // The port whose control byte is recorded.
    const Port& recordedPort() const { return *port_; }

private:
    std::unique_ptr<Port> port_;
    ProgramFolder folder_;
    std::string name_;
    std::optional<std::uint8_t> recorded_;
};

// The name of the record of the ppdev device `device`'s control byte, in $XDG_STATE_HOME/fm/ (or
// ~/.local/state/fm/): the device's name, "parport0.control".
std::string controlRecordName(const std::string& device);

}  // namespace fm

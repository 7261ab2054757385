#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "FileDescriptor.h"
#include "Port.h"

namespace fm {

// A stand-in for the tuner board. With a journal it keeps its registers across runs and records
// every access as one line, appended and flushed at once, so that other tools can follow it:
//   write 0x378 200 | read 0x378 200 | write 0x37a 0 | read 0x37a 0
// The registers start from the last write of each in the journal, 0 where there is none.
class SimulatedBoard final : public Port {
public:
    // A board in memory only, with no journal.
    SimulatedBoard() = default;
    // Opens or creates the journal and its folder and locks it; throws PortBusy when another
    // panel holds it, PortError when it cannot be used or holds a line of another form.
    explicit SimulatedBoard(const std::filesystem::path& journal);

    std::uint8_t read(Register reg) override;
    void write(Register reg, std::uint8_t value) override;

private:
    std::uint8_t& latch(Register reg);
    void replay(const std::string& text);
    void record(const char* verb, Register reg, std::uint8_t value);

    std::array<std::uint8_t, 2> registers_{};
    std::string path_;
    FileDescriptor journal_;
};

}  // namespace fm

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fm {

// The registers of a parallel port that the tuner board is wired to, as offsets from the port's
// base address.
enum class Register : std::uint16_t { Data = 0, Control = 2 };

// The first parallel port (LPT1), which the panel looks for when no port is chosen.
inline constexpr std::uint16_t kPortBase = 0x378;

// Picks the constructors that take a port over from the process that opened it, with the files
// it handed over: they open, lock and claim nothing, and let go of nothing that is not theirs.
struct HandedOver {};

// One byte in or out of one register; implemented by the kernel's ppdev driver, by direct port
// I/O and by the simulated board. Failures of the outside world are thrown as PortError.
class Port {
public:
    virtual ~Port() = default;
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    virtual std::uint8_t read(Register reg) = 0;
    virtual void write(Register reg, std::uint8_t value) = 0;
    // The open files by which the port is reached and held: a process that is to go on using
    // the port must be handed them. None for a board in memory.
    virtual std::vector<int> openFiles() const { return {}; }
    // The words by which a program handed openFiles() reaches the port again, as
    // handedOverPort() reads them. None for a board in memory, which no other process reaches.
    virtual std::vector<std::string> handOver() const { return {}; }
    // Writes the last control byte written to the port back over what opening the port wrote
    // there, for an action that leaves the radio's on/off line as it was. Nothing to do where
    // opening writes nothing.
    virtual void putBackControl() {}

protected:
    Port() = default;
};

}  // namespace fm

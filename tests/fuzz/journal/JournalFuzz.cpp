// Feeds any bytes to the simulated board as its journal. Invariants: no crash or undefined
// behaviour; a journal the board takes gives each register its last write and only gains the
// lines of the new accesses; one it refuses is named by file and line and left as it was.
#include <cstdint>
#include <optional>
#include <string>

#include "../FuzzSupport.h"
#include "PortError.h"
#include "SimulatedBoard.h"

using fm::Register;

namespace {

// The byte of the last line that starts with `prefix`, or 0 when there is none.
unsigned lastWrite(const std::string& journal, const std::string& prefix) {
    unsigned value = 0;
    std::size_t start = 0;
    while (start < journal.size()) {
        const auto end = journal.find('\n', start);
        const auto line = journal.substr(start, end - start);
        if (line.rfind(prefix, 0) == 0) {
            value = static_cast<unsigned>(std::stoul(line.substr(prefix.size())));
        }
        start = end == std::string::npos ? journal.size() : end + 1;
    }
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto journal = fm::fuzz::scratch() / "port.journal";
    const std::string before(reinterpret_cast<const char*>(data), size);
    fm::fuzz::writeFile(journal, before);

    std::optional<std::string> refusal;
    unsigned dataByte = 0;
    unsigned controlByte = 0;
    try {
        fm::SimulatedBoard board(journal);
        dataByte = board.read(Register::Data);
        controlByte = board.read(Register::Control);
    } catch (const fm::PortError& error) {
        refusal = error.what();
    }

    const std::string after = fm::fuzz::readFile(journal);
    if (refusal) {
        FM_REQUIRE(after == before);
        FM_REQUIRE(refusal->rfind(journal.string() + ", line ", 0) == 0);
        FM_REQUIRE(refusal->find("' is not a register access") != std::string::npos);
        return 0;
    }
    FM_REQUIRE(dataByte == lastWrite(before, "write 0x378 "));
    FM_REQUIRE(controlByte == lastWrite(before, "write 0x37a "));
    FM_REQUIRE(after == before + "read 0x378 " + std::to_string(dataByte) + "\nread 0x37a " +
                            std::to_string(controlByte) + "\n");
    return 0;
}

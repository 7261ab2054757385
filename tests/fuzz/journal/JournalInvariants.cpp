#include "JournalInvariants.h"

#include <optional>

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

namespace fm::fuzz {

void checkJournal(const std::string& bytes, const std::filesystem::path& folder) {
    const auto journal = folder / "port.journal";
    const std::string& before = bytes;
    writeFile(journal, before);

    std::optional<std::string> refusal;
    unsigned dataByte = 0;
    unsigned controlByte = 0;
    try {
        SimulatedBoard board(journal);
        dataByte = board.read(Register::Data);
        controlByte = board.read(Register::Control);
    } catch (const PortError& error) {
        refusal = error.what();
    }

    const std::string after = readFile(journal);
    if (refusal) {
        FM_REQUIRE(after == before);
        FM_REQUIRE(refusal->rfind(journal.string() + ", line ", 0) == 0);
        FM_REQUIRE(refusal->find("' is not a register access") != std::string::npos);
        return;
    }
    FM_REQUIRE(dataByte == lastWrite(before, "write 0x378 "));
    FM_REQUIRE(controlByte == lastWrite(before, "write 0x37a "));
    FM_REQUIRE(after == before + "read 0x378 " + std::to_string(dataByte) + "\nread 0x37a " +
                            std::to_string(controlByte) + "\n");
}

}  // namespace fm::fuzz

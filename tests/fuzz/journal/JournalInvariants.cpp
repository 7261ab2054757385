/*
 * Checks that a simulated board, opened on arbitrary journal bytes, ends up as a second, plainer
 * reading of the same bytes predicts. The first input byte sets the block size and the rest
 * becomes the journal; replayForward() works out the register values, the refusal and the bytes
 * kept, and checkJournal() compares them with what the board did. A refused journal must stay
 * untouched, while an accepted one loses its unfinished tail and gains the two reads made here.
 */
#include "tests/fuzz/journal/JournalInvariants.h"

#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "port/PortError.h"
#include "port/simulated/SimulatedBoard.h"
#include "tests/fuzz/FuzzSupport.h"

using fm::Register;

namespace {

struct Access {
    bool isWrite;
    int reg;
    unsigned value;
};

// Every register access there is, spelled out: 2 verbs, 2 registers, 256 bytes.
const std::map<std::string, Access>& everyAccess() {
    // Looking up whole lines among these 1024 needs no parser: "write 0x378 007" or a value of 256
    // is bad simply because it is not found.
    static const std::map<std::string, Access> all = [] {
        std::map<std::string, Access> accesses;
        for (const bool isWrite : {true, false}) {
            for (int reg = 0; reg < 2; ++reg) {
                for (unsigned value = 0; value < 256; ++value) {
                    accesses[std::string(isWrite ? "write" : "read") +
                             (reg == 0 ? " 0x378 " : " 0x37a ") + std::to_string(value)] = {
                        isWrite, reg, value};
                }
            }
        }
        return accesses;
    }();
    return all;
}

// The length of "write 0x378 255". A tail no longer than this may be an access cut short; a longer
// one cannot be.
constexpr std::size_t kLongestAccess = 15;

// Refusals are compared as whole texts, so the escapes and the cut after 64 bytes must match the
// board's message exactly.
std::string shownAs(const std::string& line) {
    std::string shown;
    for (std::size_t i = 0; i < line.size() && i < 64; ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        char escape[5];
        std::snprintf(escape, sizeof escape, "\\x%02x", byte);
        shown += byte < 0x20 || byte == 0x7f ? std::string(escape) : std::string(1, line[i]);
    }
    return shown + (line.size() > 64 ? "…" : "");
}

struct Replay {
    // A register that is never written is expected to read as 0.
    std::array<unsigned, 2> lastWrite{};
    std::optional<std::string> refusal;
    std::string kept;
};

Replay replayForward(const std::string& journal, const std::string& path) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Leaves `start` just past the last newline: for "read 0x378 0\nwri" it is 13, so 13 bytes are
    // kept and "wri" is the tail.
    for (std::size_t end; (end = journal.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(journal.substr(start, end - start));
    }
    const std::string tail = journal.substr(start);
    Replay replay;
    replay.kept = journal.substr(0, start);
    std::optional<std::size_t> lastBad;
    std::array<bool, 2> writtenSinceBad{};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto access = everyAccess().find(lines[i]);
        if (access == everyAccess().end()) {
            lastBad = i;
            // Only writes after the latest bad line count towards excusing it.
            writtenSinceBad = {};
        } else if (access->second.isWrite) {
            replay.lastWrite[access->second.reg] = access->second.value;
            writtenSinceBad[access->second.reg] = true;
        }
    }
    // An overlong tail counts as a bad last line, and with no writes after it the journal is
    // refused.
    if (tail.size() > kLongestAccess) {
        lastBad = lines.size();
        writtenSinceBad = {};
        lines.push_back(tail);
    }
    // A bad line does no harm once both registers have been written after it, since neither value
    // then depends on it. With a write to only one of them, the journal is refused.
    if (lastBad && !(writtenSinceBad[0] && writtenSinceBad[1])) {
        replay.refusal = path + ", line " + std::to_string(*lastBad + 1) + ": '" +
                         shownAs(lines[*lastBad]) + "' is not a register access";
    }
    return replay;
}

}  // namespace

namespace fm::fuzz {

void checkJournal(const std::string& bytes, const std::filesystem::path& folder) {
    if (bytes.empty()) {
        return;
    }
    // Gives 1 to 32: byte 0 gives 1, 31 gives 32, and 32 gives 1 again. The expected result does
    // not depend on it.
    const std::size_t block = static_cast<unsigned char>(bytes[0]) % 32 + 1;
    const auto journal = folder / "port.journal";
    const std::string before = bytes.substr(1);
    writeFile(journal, before);
    const Replay expected = replayForward(before, journal.string());

    std::optional<std::string> refusal;
    unsigned dataByte = 0;
    unsigned controlByte = 0;
    try {
        SimulatedBoard board(journal, block);
        dataByte = board.read(Register::Data);
        controlByte = board.read(Register::Control);
    } catch (const PortError& error) {
        refusal = error.what();
    }

    // Read after the board has gone out of scope, so that its writing is over.
    const std::string after = readFile(journal);
    FM_REQUIRE_EQUAL(refusal, expected.refusal);
    if (refusal) {
        FM_REQUIRE_EQUAL(after, before);
        return;
    }
    FM_REQUIRE_EQUAL(dataByte, expected.lastWrite[0]);
    FM_REQUIRE_EQUAL(controlByte, expected.lastWrite[1]);
    FM_REQUIRE_EQUAL(after, expected.kept + "read 0x378 " + std::to_string(dataByte) +
                                "\nread 0x37a " + std::to_string(controlByte) + "\n");
}

}  // namespace fm::fuzz

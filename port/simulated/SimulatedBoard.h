#pragma once

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "port/Port.h"
#include "port/simulated/BackwardReader.h"
#include "port/simulated/JournalLine.h"
#include "posix/FileDescriptor.h"

namespace fm {

// A stand-in for the tuner board. With a journal it keeps its registers across runs and records
// every access as one line, appended and flushed at once, so that other tools can follow it:
//   write 0x378 200 | read 0x378 200 | write 0x37a 0 | read 0x37a 0
// The registers start from the last write of each in the journal, 0 where there is none.
class SimulatedBoard final : public Port {
public:
    // A board in memory only, with no journal.
    SimulatedBoard() = default;
    // Opens or creates the journal and its folder, never through a dangling symbolic link, and
    // takes the journal's lock file beside it, "<journal>.lock", and a lock on the journal
    // itself for the board's life; throws PortBusy when another panel holds either, PortError
    // when the journal cannot be used or a line that start-up reads is not a register access.
    // Start-up reads from the end back to the last write of each register only,
    // `firstReadBlock` bytes first.
    explicit SimulatedBoard(const std::string& journal,
                            std::size_t firstReadBlock = BackwardReader::kFirstBlock);

    // The board whose journal another process opened, locked and handed over, as its
    // handOver() words after the first name it: the locks stay theirs; the board's registers
    // read 0 until written.
    SimulatedBoard(HandedOver, std::span<const std::string> words);

    std::uint8_t read(Register reg) override;
    void write(Register reg, std::uint8_t value) override;
    std::vector<int> openFiles() const override;
    std::vector<std::string> handOver() const override;

private:
    // The journal's bytes past its last whole line: an append that never finished. They are cut
    // off before the next line goes in, so that no line is glued onto them; but only in the file
    // they were found in, should the journal have been replaced since, and only while the
    // journal still ends with them: a board handed over before the first line (the keeper's)
    // must not cut off the lines written since.
    struct TornTail {
        dev_t device;
        ino_t inode;
        off_t wholeEnd;
        off_t end;
    };

    std::uint8_t& latch(Register reg);
    void startFrom(const FileDescriptor& journal, const struct stat& status,
                   std::size_t firstReadBlock);
    void cutTornTail(const FileDescriptor& journal, struct stat& status);
    void record(const JournalLine& access);

    std::array<std::uint8_t, 2> registers_{};
    std::string path_;
    FileDescriptor lock_;
    // Open for the board's life, for its lock; each access opens the journal anew.
    FileDescriptor journal_;
    std::optional<TornTail> tornTail_;
};

}  // namespace fm

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "port/Port.h"

namespace fm {

// One line of the simulated board's journal: a register access, such as "write 0x378 200" or
// "read 0x37a 0". The registers go by their addresses on the first parallel port, wherever the
// real port's base is: stored journals and the tools that follow them rely on these names.
struct JournalLine {
    // No register access is longer than this, line end aside: "write 0x37a 255".
    static constexpr std::size_t kLongest = 15;

    bool isWrite;
    Register reg;
    std::uint8_t value;

    // The access that `text`, without its line end, records; nothing when it records none.
    static std::optional<JournalLine> parse(std::string_view text);
    // The line as the journal holds it, line end included.
    std::string text() const;
};

}  // namespace fm

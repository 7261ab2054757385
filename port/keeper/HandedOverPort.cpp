/*
 * Rebuilds a port from handOver() words, choosing the class by the first word and the number that
 * follow. Descriptor numbers are used as they stand, so the files must be open in this process
 * under those same numbers.
 */
#include "port/keeper/HandedOverPort.h"

#include <stdexcept>

#include "port/DirectIoPort.h"
#include "port/PpdevPort.h"
#include "port/RecordedControlPort.h"
#include "port/simulated/SimulatedBoard.h"

namespace fm {

namespace {

// The record's name, folder and folder's file come before the recorded port's words.
constexpr std::size_t kRecordWords = 3;

}  // namespace

std::unique_ptr<Port> handedOverPort(std::span<const std::string> words) {
    if (words.empty()) {
        return nullptr;
    }
    const std::string& kind = words.front();
    const auto rest = words.subspan(1);
    if (kind == "ppdev" && rest.size() == 2) {
        return std::make_unique<PpdevPort>(HandedOver{}, rest[0],
                                           FileDescriptor(std::stoi(rest[1])));
    }
    if (kind == "direct" && rest.empty()) {
        return std::make_unique<DirectIoPort>(HandedOver{});
    }
    if (kind == "journal" && (rest.size() == 1 || rest.size() == 5)) {
        return std::make_unique<SimulatedBoard>(HandedOver{}, rest);
    }
    if (kind == "recorded" && rest.size() > kRecordWords) {
        // For "recorded", "parport0.control", a folder, "5", "ppdev", "/dev/parport0", "4", the
        // inner call gets the words from "ppdev" on.
        auto recorded = handedOverPort(rest.subspan(kRecordWords));
        if (recorded) {
            return std::make_unique<RecordedControlPort>(HandedOver{}, rest, std::move(recorded));
        }
    }
    // A known kind with the wrong number of words ends here too.
    throw std::invalid_argument("no port is handed over as '" + kind + "'");
}

}  // namespace fm

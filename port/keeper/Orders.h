#pragma once

#include <string>
#include <vector>

namespace fm {

// What the panel hands its keeper on the command line: the socket that it waits on, the port's
// open files, and the port's words (Port::handOver()). The words a keeper says back on the
// socket, and the one it hears.
struct KeeperOrders {
    int socket = -1;
    std::vector<int> portFiles;
    std::vector<std::string> portWords;
};

inline constexpr char kKeeperHolds = 'h';
inline constexpr char kKeeperStandDown = 's';

// The program's arguments for `orders`, its own name first.
std::vector<std::string> keeperArguments(const KeeperOrders& orders);

// The orders in the keeper's `argc` and `argv`. Throws std::invalid_argument where they are not.
KeeperOrders keeperOrders(int argc, char* argv[]);

}  // namespace fm

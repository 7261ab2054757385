/*
 * Turns KeeperOrders into an argument list and back. The name, the socket, the files joined by
 * commas and then the port's words go in by position, and keeperOrders() reads them by the same
 * positions, so both functions must change together.
 */
#include "port/keeper/Orders.h"

#include <stdexcept>
#include <string_view>

#include "port/Keeper.h"

namespace fm {

namespace {

// The port's files as one argument, "3,4,5"; empty where there are none.
std::string joined(const std::vector<int>& files) {
    std::string text;
    for (const int file : files) {
        if (!text.empty()) {
            text += ',';
        }
        text += std::to_string(file);
    }
    return text;
}

// Undoes joined(): "3,4" gives 3, then leaves "4", whose missing comma ends the loop. Empty text
// gives no files.
std::vector<int> split(std::string_view text) {
    std::vector<int> files;
    while (!text.empty()) {
        const auto comma = text.find(',');
        files.push_back(std::stoi(std::string(text.substr(0, comma))));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return files;
}

}  // namespace

std::vector<std::string> keeperArguments(const KeeperOrders& orders) {
    std::vector<std::string> arguments{kKeeperName, std::to_string(orders.socket),
                                       joined(orders.portFiles)};
    arguments.insert(arguments.end(), orders.portWords.begin(), orders.portWords.end());
    return arguments;
}

KeeperOrders keeperOrders(int argc, char* argv[]) {
    if (argc < 3) {
        throw std::invalid_argument("usage: fm-keeper SOCKET PORT-FILES [PORT-WORD...]");
    }
    // With exactly three arguments the range is empty, so a port without words gives an empty
    // list.
    return {.socket = std::stoi(argv[1]),
            .portFiles = split(argv[2]),
            .portWords = std::vector<std::string>(argv + 3, argv + argc)};
}

}  // namespace fm

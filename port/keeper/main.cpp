// The keeper, the panel's own program that switches the radio off when the panel dies (see
// port/Keeper.h). It is spawned with every signal blocked, in a session of its own.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <exception>
#include <memory>
#include <vector>

#include "port/OnOff.h"
#include "port/keeper/HandedOverPort.h"
#include "port/keeper/Orders.h"

namespace {

void ignoreEverySignal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // SIGKILL, SIGSTOP and the C library's own signals refuse it, and keep their way.
    for (int number = 1; number < NSIG; ++number) {
        ::sigaction(number, &ignore, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Standard input and outputs onto /dev/null, unless the port holds one of them, and every file
// but the socket, the port's and those three closed.
void keepOnly(const fm::KeeperOrders& orders) {
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const auto& portFiles = orders.portFiles;
    for (int fd = 0; fd <= STDERR_FILENO; ++fd) {
        if (null >= 0 && std::ranges::find(portFiles, fd) == portFiles.end()) {
            ::dup2(null, fd);
        }
    }
    std::vector<int> kept = portFiles;
    kept.insert(kept.end(), {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO, orders.socket});
    std::ranges::sort(kept);
    unsigned from = 0;
    for (const int fd : kept) {
        if (static_cast<unsigned>(fd) > from) {
            ::close_range(from, static_cast<unsigned>(fd) - 1, 0);
        }
        from = static_cast<unsigned>(fd) + 1;
    }
    ::close_range(from, ~0U, 0);
}

}  // namespace

int main(int argc, char* argv[]) {
    ignoreEverySignal();
    try {
        const fm::KeeperOrders orders = fm::keeperOrders(argc, argv);
        keepOnly(orders);
        const std::unique_ptr<fm::Port> port = fm::handedOverPort(orders.portWords);
        // A panel that is gone already finds the radio switched off all the same.
        [[maybe_unused]] const ssize_t said =
            ::send(orders.socket, &fm::kKeeperHolds, 1, MSG_NOSIGNAL);
        char word = 0;
        ssize_t got = 0;
        do {
            got = ::recv(orders.socket, &word, 1, 0);
        } while (got < 0 && errno == EINTR);
        if (got == 1 || !port) {
            return 0;
        }
        port->write(fm::Register::Control, fm::kControlOff);
        return 0;
    } catch (const std::exception&) {
        // Nobody is left to tell: standard error is /dev/null, or the panel's, which is not ours.
        return 1;
    }
}

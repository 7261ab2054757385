// Another program's hold on a parallel port, inside the emulated PC: opens DEVICE through ppdev
// and claims it, then obeys one command a line on standard input, "release" or "claim",
// answering "released" or "claimed" on standard output when it is done. At end of input it ends,
// and its end frees the port.
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

bool obey(int port, unsigned long request, const char* done) {
    if (::ioctl(port, request) != 0) {
        std::printf("failed: %s\n", std::strerror(errno));
        std::fflush(stdout);
        return false;
    }
    std::printf("%s\n", done);
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    const int port = argc == 2 ? ::open(argv[1], O_RDWR) : -1;
    if (port < 0 || !obey(port, PPCLAIM, "claimed")) {
        return 1;
    }
    for (std::string command; std::getline(std::cin, command);) {
        const bool release = command == "release";
        if (!obey(port, release ? PPRELEASE : PPCLAIM, release ? "released" : "claimed")) {
            return 1;
        }
    }
    return 0;
}

#include "port/Keeper.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <exception>
#include <string_view>
#include <vector>

#include "port/OnOff.h"
#include "port/PortError.h"

namespace fm {

namespace {

constexpr char kStandDown = 's';

void ignoreEverySignal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // SIGKILL, SIGSTOP and the C library's own signals refuse it, and keep their way.
    for (int number = 1; number < NSIG; ++number) {
        ::sigaction(number, &ignore, nullptr);
    }
}

// Standard input and outputs onto /dev/null, unless the port holds one of them, and every file
// but those in `kept` (sorted, 0 to 2 among them) closed.
void keepOnly(const std::vector<int>& kept, const std::vector<int>& portFiles) {
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd <= STDERR_FILENO; ++fd) {
        if (null >= 0 && std::ranges::find(portFiles, fd) == portFiles.end()) {
            ::dup2(null, fd);
        }
    }
    unsigned from = 0;
    for (const int fd : kept) {
        if (static_cast<unsigned>(fd) > from) {
            ::close_range(from, static_cast<unsigned>(fd) - 1, 0);
        }
        from = static_cast<unsigned>(fd) + 1;
    }
    ::close_range(from, ~0U, 0);
}

// The keeper's whole life, in the child. It touches only a few pages of the memory it shares
// with the panel, and ends with _exit(): no atexit handler or leak check of the panel's runs here.
[[noreturn]] void keep(Port& port, int heard, const std::vector<int>& kept,
                       const std::vector<int>& portFiles, const sigset_t& panelMask) {
    ignoreEverySignal();
    ::pthread_sigmask(SIG_SETMASK, &panelMask, nullptr);
    ::setsid();
    ::prctl(PR_SET_NAME, kKeeperName);
    keepOnly(kept, portFiles);
    char word = 0;
    ssize_t got = 0;
    do {
        got = ::recv(heard, &word, 1, 0);
    } while (got < 0 && errno == EINTR);
    if (got == 1) {
        ::_exit(0);
    }
    try {
        port.write(Register::Control, kControlOff);
    } catch (const std::exception&) {
        // Nobody is left to tell.
        ::_exit(1);
    }
    ::_exit(0);
}

}  // namespace

Keeper::Keeper(Port& port) {
    // A socket pair rather than a pipe: a word to a keeper that someone killed must fail, not
    // raise SIGPIPE in the panel.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        throw portErrorFor("keeper: socketpair", errno);
    }
    const FileDescriptor heard(ends[0]);
    word_ = FileDescriptor(ends[1]);
    // Everything the child needs is made here: after the fork it allocates nothing.
    const std::vector<int> portFiles = port.openFiles();
    std::vector<int> kept = portFiles;
    kept.insert(kept.end(), {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO, heard.get()});
    std::ranges::sort(kept);
    // Blocked until the child ignores them: a signal to the panel's process group in between
    // must not end the keeper.
    sigset_t all;
    sigset_t panelMask;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &panelMask);
    process_ = ::fork();
    if (process_ == 0) {
        keep(port, heard.get(), kept, portFiles, panelMask);
    }
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &panelMask, nullptr);
    if (process_ < 0) {
        throw portErrorFor("keeper: fork", forkError);
    }
}

Keeper::~Keeper() {
    awaitEnd();
}

void Keeper::standDown() {
    if (process_ < 0) {
        return;
    }
    // Should the word not arrive, the keeper switches off a second time: no harm to the radio.
    [[maybe_unused]] const ssize_t sent = ::send(word_.get(), &kStandDown, 1, MSG_NOSIGNAL);
    awaitEnd();
}

void Keeper::awaitEnd() {
    if (process_ < 0) {
        return;
    }
    [[maybe_unused]] const int closed = word_.close();
    while (::waitpid(process_, nullptr, 0) < 0 && errno == EINTR) {
    }
    process_ = -1;
}

}  // namespace fm

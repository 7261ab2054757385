#include "port/Keeper.h"

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>
#include <vector>

#include "port/PortError.h"
#include "port/keeper/Orders.h"
#include "posix/PathText.h"

extern char** environ;

namespace fm {

namespace {

// This program's folder, as the kernel knows it.
std::string programFolder() {
    int error = 0;
    const std::string program = linkText("/proc/self/exe", error);
    if (error) {
        throw portErrorFor("/proc/self/exe", error);
    }
    return program.substr(0, program.rfind('/'));
}

// `relative` from `folder`, its leading ".." taken off the folder's end, so that an error names
// the keeper by the path that a user would look at.
std::string besideProgram(std::string folder, std::string_view relative) {
    while (relative.starts_with("../") && folder.rfind('/') != std::string::npos) {
        folder.erase(folder.rfind('/'));
        relative.remove_prefix(3);
    }
    return folder + "/" + std::string(relative);
}

// Everything the spawned keeper needs and nothing else: the port's files and its end of the
// socket, which were opened close-on-exec; every signal blocked until it ignores them, so that
// one sent to the panel's process group meanwhile does not end it; a session of its own.
class SpawnSetting final {
public:
    SpawnSetting(const std::vector<int>& portFiles, int socket) {
        ::posix_spawn_file_actions_init(&files_);
        ::posix_spawnattr_init(&attributes_);
        // A descriptor duplicated onto itself loses close-on-exec, as POSIX has it since 2024.
        for (const int fd : portFiles) {
            ::posix_spawn_file_actions_adddup2(&files_, fd, fd);
        }
        ::posix_spawn_file_actions_adddup2(&files_, socket, socket);
        sigset_t all;
        sigfillset(&all);
        ::posix_spawnattr_setsigmask(&attributes_, &all);
        ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
    }
    ~SpawnSetting() {
        ::posix_spawnattr_destroy(&attributes_);
        ::posix_spawn_file_actions_destroy(&files_);
    }
    SpawnSetting(const SpawnSetting&) = delete;
    SpawnSetting& operator=(const SpawnSetting&) = delete;

    const posix_spawn_file_actions_t* files() const { return &files_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t files_;
    posix_spawnattr_t attributes_;
};

}  // namespace

std::string keeperProgram() {
    const std::string program = besideProgram(programFolder(), FM_KEEPER_FROM_PROGRAM);
    if (::access(program.c_str(), X_OK) != 0) {
        throw portErrorFor("The keeper " + program + " cannot be run", errno);
    }
    return program;
}

Keeper::Keeper(Port& port, const std::string& program) {
    // A socket pair rather than a pipe: a word to a keeper that someone killed must fail, not
    // raise SIGPIPE in the panel.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        throw portErrorFor("keeper: socketpair", errno);
    }
    const FileDescriptor heard(ends[0]);
    word_ = FileDescriptor(ends[1]);
    const KeeperOrders orders{
        .socket = heard.get(), .portFiles = port.openFiles(), .portWords = port.handOver()};
    const std::vector<std::string> arguments = keeperArguments(orders);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const SpawnSetting setting(orders.portFiles, orders.socket);
    if (const int error = ::posix_spawn(&process_, program.c_str(), setting.files(),
                                        setting.attributes(), argv.data(), environ)) {
        process_ = -1;
        throw portErrorFor("keeper: " + program, error);
    }
}

Keeper::~Keeper() {
    awaitEnd();
}

void Keeper::awaitHold() {
    if (holds_) {
        return;
    }
    char word = 0;
    ssize_t got = 0;
    do {
        got = ::recv(word_.get(), &word, 1, 0);
    } while (got < 0 && errno == EINTR);
    if (got != 1 || word != kKeeperHolds) {
        throw PortError("The keeper ended before it held the port");
    }
    holds_ = true;
}

void Keeper::standDown() {
    if (process_ < 0) {
        return;
    }
    // Should the word not arrive, the keeper switches off a second time: no harm to the radio.
    [[maybe_unused]] const ssize_t sent = ::send(word_.get(), &kKeeperStandDown, 1, MSG_NOSIGNAL);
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

#include "port/PpdevPort.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/ppdev.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <thread>
#include <utility>

#include "port/LockedFile.h"
#include "port/ParallelPorts.h"
#include "port/PortError.h"
#include "posix/PathText.h"
#include "posix/SystemError.h"
#include "posix/UserName.h"

namespace fm {

namespace {

using Clock = std::chrono::steady_clock;

// Waits up to `patience` for `child` to end, kills it if it has not, and returns its wait
// status.
int waitEnded(pid_t child, std::chrono::milliseconds patience) {
    // Through syscall(): the C++ declaration of pidfd_open() is missing from glibc 2.36.
    const FileDescriptor process(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
    if (process.isOpen()) {
        pollfd ended{process.get(), POLLIN, 0};
        const auto deadline = Clock::now() + patience;
        int ready = 0;
        do {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            ready = ::poll(&ended, 1, static_cast<int>(std::max<long>(left.count(), 0)));
        } while (ready < 0 && errno == EINTR);
        // Out of time, or poll() itself failed: either way nothing bounds the wait any more.
        if (ready <= 0) {
            ::kill(child, SIGKILL);
        }
    } else {
        // Without a process descriptor nothing can bound the wait: end it at once.
        ::kill(child, SIGKILL);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// How often the port's holder is looked at while another program has it.
constexpr std::chrono::milliseconds kHolderCheckInterval{10};

enum class Claim { Taken, StillHeld };

// PPCLAIM sleeps for as long as another program holds the port, and ppdev offers no way to
// give up: O_NONBLOCK changes only its reads and writes. The claim belongs to the open file,
// not to a process, so a child process makes it on the file it shares with us and is killed
// when the port stays taken; the kill ends its sleep.
Claim attemptClaim(int file, const std::string& device, std::chrono::milliseconds patience) {
    const pid_t claimer = ::fork();
    if (claimer < 0) {
        throw portErrorFor(device + ": fork", errno);
    }
    if (claimer == 0) {
        ::_exit(::ioctl(file, PPCLAIM) == 0 ? 0 : errno);
    }
    const int status = waitEnded(claimer, patience);
    if (WIFSIGNALED(status)) {
        return Claim::StillHeld;
    }
    if (const int error = WEXITSTATUS(status); error != 0) {
        throw portErrorFor(device + ": PPCLAIM", error);
    }
    return Claim::Taken;
}

// The name of the driver or program that holds the port now, "none" when it is free, as the
// kernel lists it beside the port; empty when the kernel does not say. ppdev's device numbers
// are the port numbers.
std::string holderOf(const std::string& device, const SystemPaths& paths) {
    struct stat file {};
    if (::stat(device.c_str(), &file) != 0 || !S_ISCHR(file.st_mode)) {
        return {};
    }
    std::ifstream active(joinedPath(
        paths.parportList, "parport" + std::to_string(minor(file.st_rdev)) + "/devices/active"));
    std::string holder;
    active >> holder;
    return holder;
}

// Waits in the kernel only once the port is free. A waiting PPCLAIM holds the lock under which
// ppdev runs every ioctl and every close, on every port, so a holder that is itself a ppdev
// user could not free the port while we wait; and the kernel keeps a claim that was given up
// on the port's waiting list until its file is closed, where a release can still pass the port
// to it. Each attempt has a file of its own for that reason.
FileDescriptor claimed(const std::string& device, std::chrono::milliseconds patience,
                       const SystemPaths& paths) {
    const auto deadline = Clock::now() + patience;
    for (;;) {
        const std::string holder = holderOf(device, paths);
        if (holder.empty() || holder == "none") {
            FileDescriptor file(::open(device.c_str(), O_RDWR | O_CLOEXEC));
            if (!file.isOpen()) {
                throw portErrorFor(device, errno);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::max(deadline - Clock::now(), Clock::duration::zero()));
            if (attemptClaim(file.get(), device, left) == Claim::Taken) {
                return file;
            }
        }
        if (Clock::now() >= deadline) {
            throw PortBusy("The port is in use by another program (" + device + ")", device);
        }
        std::this_thread::sleep_for(kHolderCheckInterval);
    }
}

}  // namespace

PpdevPort::PpdevPort(const std::string& device, const SystemPaths& paths,
                     std::chrono::milliseconds patience)
    : device_(device),
      lock_(openLocked(device, O_RDWR, permissionAdvice)),
      file_(claimed(device, patience, paths)) {}

PpdevPort::PpdevPort(HandedOver, std::string device, FileDescriptor file)
    : device_(std::move(device)), file_(std::move(file)) {}

PpdevPort::~PpdevPort() {
    // The claim belongs to the open file, which a port that was handed over shares with the one
    // that claimed it.
    if (lock_.isOpen()) {
        ::ioctl(file_.get(), PPRELEASE);
    }
}

std::vector<std::string> PpdevPort::handOver() const {
    return {"ppdev", device_, std::to_string(file_.get())};
}

std::uint8_t PpdevPort::read(Register reg) {
    std::uint8_t value = 0;
    if (reg == Register::Data) {
        control(PPRDATA, &value, "PPRDATA");
    } else {
        control(PPRCONTROL, &value, "PPRCONTROL");
    }
    return value;
}

void PpdevPort::write(Register reg, std::uint8_t value) {
    if (reg == Register::Data) {
        control(PPWDATA, &value, "PPWDATA");
    } else {
        control(PPWCONTROL, &value, "PPWCONTROL");
    }
}

void PpdevPort::control(unsigned long request, std::uint8_t* value, const char* what) {
    if (::ioctl(file_.get(), request, value) != 0) {
        throw portErrorFor(device_ + ": " + what, errno);
    }
}

std::string PpdevPort::deviceWithBase(std::uint16_t base, const SystemPaths& paths) {
    std::error_code error;
    for (const auto& port : listedPorts(paths, error)) {
        if (port.base == base) {
            return port.device;
        }
    }
    if (error) {
        throw PortError("the kernel knows no parallel port (" +
                            withSystemReason(paths.parportList, error.value()) + ")",
                        error.value());
    }
    throw PortError("the kernel lists no parallel port at " + hexAddress(base));
}

std::string permissionAdvice(const std::string& device) {
    struct stat file {};
    const group* owner = ::stat(device.c_str(), &file) == 0 ? ::getgrgid(file.st_gid) : nullptr;
    if (!owner) {
        return "ask the administrator for read and write access to " + device;
    }
    const std::string name = owner->gr_name;
    return "it belongs to the group " + name + ": join it with " + joinGroupCommand(name) +
           " and log in again";
}

std::string joinGroupCommand(const std::string& group) {
    return "sudo adduser " + userName() + " " + group;
}

}  // namespace fm

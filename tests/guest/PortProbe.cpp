// Runs inside an emulated PC, against the kernel's own parport_pc and ppdev drivers: drives the
// parallel ports through the panel's real backends, port search and Panel, and prints one line
// per check, "ok NAME" or "FAIL NAME: why", then "probe done". Its argument names the machine
// that run-in-qemu.sh has booted; data.ctf must be in the working directory.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "panel/Panel.h"
#include "port/DirectIoPort.h"
#include "port/Keeper.h"
#include "port/LockedFile.h"
#include "port/PortError.h"
#include "port/PortSelection.h"
#include "port/PpdevPort.h"
#include "port/RecordedControlPort.h"
#include "port/simulated/SimulatedBoard.h"

namespace {

using Clock = std::chrono::steady_clock;
using Check = std::function<std::string()>;

int failures = 0;

void report(const std::string& name, const Check& check) {
    try {
        const std::string failure = check();
        if (failure.empty()) {
            std::printf("ok %s\n", name.c_str());
        } else {
            ++failures;
            std::printf("FAIL %s: %s\n", name.c_str(), failure.c_str());
        }
    } catch (const std::exception& error) {
        ++failures;
        std::printf("FAIL %s: %s\n", name.c_str(), error.what());
    }
    std::fflush(stdout);
}

std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", value);
    return text;
}

std::string unless(bool holds, const std::string& failure) {
    return holds ? std::string() : failure;
}

std::string dataRoundTrips(fm::Port& port) {
    for (unsigned value = 0; value <= 254; ++value) {
        port.write(fm::Register::Data, static_cast<std::uint8_t>(value));
        const unsigned read = port.read(fm::Register::Data);
        if (read != value) {
            return "wrote " + std::to_string(value) + ", read " + std::to_string(read);
        }
    }
    return {};
}

// Control bytes 0 and 2 as they read back after being written.
std::pair<unsigned, unsigned> controlReadBack(fm::Port& port) {
    port.write(fm::Register::Control, 0);
    const unsigned afterOn = port.read(fm::Register::Control);
    port.write(fm::Register::Control, 2);
    return {afterOn, port.read(fm::Register::Control)};
}

std::string controlRoundTrips(fm::Port& port) {
    const auto [on, off] = controlReadBack(port);
    return unless(on == 0 && off == 2, "read " + hex(on) + " and " + hex(off));
}

std::string radioState(fm::Port& port, const fm::Panel& panel, bool off) {
    const unsigned control = port.read(fm::Register::Control);
    return unless(((control & 2) != 0) == off && (panel.radioOff() != 0) == off,
                  "control " + hex(control) + ", radioOff " + std::to_string(panel.radioOff()));
}

// The panel's start-up keeps the latched station and switches the radio on; the slider and
// "OFF/ON" then reach the registers.
std::string panelDrives(fm::Port& port, std::uint8_t latched) {
    port.write(fm::Register::Data, latched);
    fm::Panel panel(port);
    panel.startUp();
    const unsigned data = port.read(fm::Register::Data);
    if (panel.tuneValue() != latched || data != latched) {
        return "start-up: tuneValue " + std::to_string(panel.tuneValue()) + ", data " +
               std::to_string(data);
    }
    if (auto failure = radioState(port, panel, false); !failure.empty()) {
        return "start-up: " + failure;
    }
    panel.followSlider(10);
    if (const unsigned tuned = port.read(fm::Register::Data); tuned != 245) {
        return "slider at 10: data " + std::to_string(tuned);
    }
    panel.toggleRadio();
    if (auto failure = radioState(port, panel, true); !failure.empty()) {
        return "OFF/ON: " + failure;
    }
    panel.toggleRadio();
    return radioState(port, panel, false);
}

// The round trips of the data and control registers and the panel, as checks NAME-data,
// NAME-control and NAME-start-up.
void drive(const std::string& name, fm::Port& port, std::uint8_t latched,
           const Check& controlCheck) {
    report(name + "-data", [&] { return dataRoundTrips(port); });
    report(name + "-control", controlCheck);
    report(name + "-start-up", [&] { return panelDrives(port, latched); });
}

void drive(const std::string& name, fm::Port& port, std::uint8_t latched) {
    drive(name, port, latched, [&] { return controlRoundTrips(port); });
}

// How the program would say that a port is chosen, for the notice that lists the ports.
std::string chooseAs(const std::string& device) {
    return "choose " + device;
}

fm::PortChoice chosen(const std::string& setting) {
    return fm::openPort({setting, "--port", {}, chooseAs});
}

// A ppdev port comes with the record of its control byte.
std::string deviceOf(const fm::PortChoice& choice) {
    const auto* recorded = dynamic_cast<const fm::RecordedControlPort*>(choice.port.get());
    const auto* ppdev =
        recorded ? dynamic_cast<const fm::PpdevPort*>(&recorded->recordedPort()) : nullptr;
    return ppdev ? ppdev->device() : "a port of another kind";
}

template <typename Open>
std::string secondHolderRefused(Open open) {
    const auto start = Clock::now();
    try {
        open();
        return "a second holder got the port";
    } catch (const fm::PortBusy&) {
        return unless(Clock::now() - start < std::chrono::seconds(1), "refused only after a wait");
    }
}

// Another program holding the port: the foreign claimer, driven through its standard input and
// output.
class ForeignProgram {
public:
    explicit ForeignProgram(const std::string& device) {
        int commands[2];
        int answers[2];
        // Close-on-exec, or the claimer would hold its own input open and never see its end.
        if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(commands[0], 0);
            ::dup2(answers[1], 1);
            ::execl("/bin/claimer", "claimer", device.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(commands[0]);
        ::close(answers[1]);
        commands_ = commands[1];
        answers_ = answers[0];
    }
    ~ForeignProgram() { end(); }
    ForeignProgram(const ForeignProgram&) = delete;
    ForeignProgram& operator=(const ForeignProgram&) = delete;

    std::string answer() {
        std::string line;
        for (char c; ::read(answers_, &c, 1) == 1 && c != '\n';) {
            line += c;
        }
        return line;
    }

    // Closes its input, at which it ends, and waits until it has.
    void end() {
        if (pid_ > 0) {
            ::close(commands_);
            ::close(answers_);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    std::string tell(const std::string& command) {
        const std::string line = command + "\n";
        if (::write(commands_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            return "cannot write to the claimer";
        }
        return answer();
    }

private:
    pid_t pid_ = -1;
    int commands_ = -1;
    int answers_ = -1;
};

// Whether this process has `device` open: a claim has begun, and it cannot end while the port
// is held but by giving up after its patience.
bool deviceOpenHere(const std::string& device) {
    for (const auto& file : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(file.path(), error) == device) {
            return true;
        }
    }
    return false;
}

bool aClaimBeginsWithin(const std::string& device, std::chrono::milliseconds bound) {
    for (const auto deadline = Clock::now() + bound; Clock::now() < deadline;) {
        if (deviceOpenHere(device)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::string claimRefusedWhileHeld(const std::string& device) {
    const auto start = Clock::now();
    try {
        fm::PpdevPort port(device);
        return "the claim succeeded";
    } catch (const fm::PortBusy& error) {
        const auto waited = std::chrono::duration<double>(Clock::now() - start).count();
        const std::string message = error.what();
        return unless(message == "The port is in use by another program (" + device + ")",
                      "message '" + message + "'") +
               unless(waited >= 1.9 && waited < 3,
                      "gave up after " + std::to_string(waited) + " s");
    }
}

// The holder frees the port, by `freeing`, while the claim waits for it.
std::string claimTakesAPortFreedWhileItWaits(const std::string& device, const Check& freeing) {
    std::string outcome = "the claim did not end";
    std::thread claim([&] {
        try {
            fm::PpdevPort port(device);
            port.write(fm::Register::Data, 0x5a);
            outcome = unless(port.read(fm::Register::Data) == 0x5a, "data did not round-trip");
        } catch (const std::exception& error) {
            outcome = error.what();
        }
    });
    const bool waited = aClaimBeginsWithin(device, std::chrono::milliseconds(1500));
    const std::string freed = freeing();
    claim.join();
    return unless(waited, "no claim was seen under way; ") + freed + outcome;
}

std::string said(ForeignProgram& holder, const std::string& command, const std::string& answer) {
    const std::string said = holder.tell(command);
    return unless(said == answer, "the claimer said '" + said + "' to " + command + "; ");
}

void againstAForeignProgram(const std::string& device) {
    ForeignProgram holder(device);
    report("foreign-claimed", [&] {
        const std::string answer = holder.answer();
        std::ifstream active("/proc/sys/dev/parport/parport0/devices/active");
        std::string holderName;
        active >> holderName;
        return unless(answer == "claimed" && !holderName.empty() && holderName != "none",
                      "the claimer said '" + answer + "', the kernel names '" + holderName +
                          "' as the holder");
    });
    report("foreign-refused", [&] { return claimRefusedWhileHeld(device); });
    // Also shows that the claim given up left nothing behind in the kernel.
    report("foreign-released-then-taken", [&] {
        const std::string released = said(holder, "release", "released");
        fm::PpdevPort port(device);
        return released;
    });
    report("foreign-released-while-waiting", [&] {
        const std::string claimed = said(holder, "claim", "claimed");
        return claimed + claimTakesAPortFreedWhileItWaits(
                             device, [&] { return said(holder, "release", "released"); });
    });
    report("foreign-ended-while-waiting", [&] {
        const std::string claimed = said(holder, "claim", "claimed");
        return claimed + claimTakesAPortFreedWhileItWaits(device, [&] {
                   holder.end();
                   return std::string();
               });
    });
}

// Each claim of a ppdev port writes the kernel's own control byte, whose off bit is clear: the
// radio would go on whenever a command opened the port. Direct I/O reads the register without a
// claim of its own.
void claimsAreUndoneByTheRecord(const std::string& device) {
    const auto folder = std::filesystem::path("/tmp/fm");
    const std::string record = "parport0.control";
    std::filesystem::remove(folder / record);
    const auto offBit = [] { return fm::DirectIoPort().read(fm::Register::Control) & 2; };
    {
        fm::RecordedControlPort port(std::make_unique<fm::PpdevPort>(device),
                                     fm::ProgramFolder(folder), record);
        port.write(fm::Register::Control, 2);
    }
    report("claim-switches-on", [&] {
        { fm::PpdevPort claimed(device); }
        return unless(offBit() == 0, "the claim left the off bit set");
    });
    report("record-puts-back-off", [&] {
        fm::RecordedControlPort port(std::make_unique<fm::PpdevPort>(device),
                                     fm::ProgramFolder(folder), record);
        const int read = port.read(fm::Register::Control);
        port.putBackControl();
        return unless(read == 2 && offBit() == 2,
                      "read " + std::to_string(read) + ", off bit " + std::to_string(offBit()));
    });
}

void standardPc() {
    std::string device;
    report("ppdev-found", [&] {
        device = fm::PpdevPort::deviceWithBase(fm::kPortBase);
        return unless(device == "/dev/parport0", "found " + device);
    });
    if (device.empty()) {
        return;
    }
    {
        fm::PpdevPort port(device);
        drive("ppdev", port, 128);
        report("ppdev-second-refused",
               [&] { return secondHolderRefused([&] { fm::PpdevPort second(device); }); });
    }
    {
        fm::DirectIoPort port;
        drive("direct", port, 254, [&] {
            const auto [on, off] = controlReadBack(port);
            std::printf("direct I/O control reads %s after 0, %s after 2\n", hex(on).c_str(),
                        hex(off).c_str());
            // Only the five low bits exist on the port; the rest read as the hardware pleases.
            return unless((on & 0x1f) == 0 && (off & 0x1f) == 2,
                          "read " + hex(on) + " and " + hex(off));
        });
        report("direct-second-refused",
               [&] { return secondHolderRefused([] { fm::DirectIoPort second; }); });
    }
    claimsAreUndoneByTheRecord(device);
    againstAForeignProgram(device);
}

void besideThePrinterDriver() {
    report("lp-loaded", [] {
        return unless(
            std::filesystem::exists("/sys/module/lp") && std::filesystem::exists("/dev/lp0"),
            "lp has not taken parport0 as lp0");
    });
    const auto choice = chosen("");
    report("lp-default", [&] {
        return unless(deviceOf(choice) == "/dev/parport0" && choice.notice.empty(),
                      deviceOf(choice) + "; " + choice.notice);
    });
    drive("lp", *choice.port, 77);
}

// A machine whose only port is at `base`, which the panel does not look at by itself.
void onlyPortAt(const std::string& name, std::uint16_t base) {
    const std::string shown = "/dev/parport0 at " + hex(base);
    report(name + "-listed", [&] {
        const auto device = fm::PpdevPort::deviceWithBase(base);
        return unless(device == "/dev/parport0", "found " + device);
    });
    report(name + "-default", [&] {
        const auto choice = chosen("");
        const bool simulated = dynamic_cast<fm::SimulatedBoard*>(choice.port.get()) != nullptr;
        const bool listed =
            choice.notice.find(shown + " (choose /dev/parport0)") != std::string::npos;
        return unless(simulated && listed, "notice: " + choice.notice);
    });
    report(name + "-no-direct-io", [] {
        try {
            fm::DirectIoPort port;
            return std::string("direct I/O at 0x378 was granted");
        } catch (const fm::PortError& error) {
            return unless(
                std::string(error.what()).starts_with("no parallel port is listed at 0x378"),
                error.what());
        }
    });
    const auto choice = chosen("/dev/parport0");
    drive(name, *choice.port, 200);
}

// The port search goes by base, not by number: which of the two the kernel numbers first is its
// own affair.
void twoPorts() {
    const auto standard = chosen("");
    report("two-ports-default", [&] {
        const auto atStandardBase = fm::PpdevPort::deviceWithBase(fm::kPortBase);
        return unless(deviceOf(standard) == atStandardBase && standard.notice.empty(),
                      "took " + deviceOf(standard) + ", the port at 0x378 is " + atStandardBase);
    });
    const auto otherDevice = fm::PpdevPort::deviceWithBase(0x278);
    std::printf("the port at 0x378 is %s, the one at 0x278 %s\n", deviceOf(standard).c_str(),
                otherDevice.c_str());
    const auto other = chosen(otherDevice);
    report("two-ports-apart", [&] {
        standard.port->write(fm::Register::Data, 0x11);
        other.port->write(fm::Register::Data, 0x22);
        standard.port->write(fm::Register::Control, 0);
        other.port->write(fm::Register::Control, 2);
        const unsigned data[] = {standard.port->read(fm::Register::Data),
                                 other.port->read(fm::Register::Data)};
        const unsigned control[] = {standard.port->read(fm::Register::Control),
                                    other.port->read(fm::Register::Control)};
        return unless(data[0] == 0x11 && data[1] == 0x22 && control[0] == 0 && control[1] == 2,
                      "data " + hex(data[0]) + " and " + hex(data[1]) + ", control " +
                          hex(control[0]) + " and " + hex(control[1]));
    });
    drive("two-ports-other", *other.port, 99);
}

// The stations that the panels killed under their keepers leave latched, one per kind of port.
constexpr std::uint8_t kPpdevStation = 0x5a;
constexpr std::uint8_t kDirectStation = 0xa5;

// The four control lines that the port drives; the others read as the hardware pleases.
unsigned controlLines(fm::Port& port) {
    return port.read(fm::Register::Control) & 0x0f;
}

// A panel with its keeper, as the program starts one, switched on and tuned to `station`; then
// it waits to be killed. run-in-qemu.sh kills it with -9 once it has said "ok NAME-armed".
[[noreturn]] void panelUnderKeeper(const std::string& name, fm::Port& port, std::uint8_t station) {
    fm::Keeper keeper(port, fm::keeperProgram());
    keeper.awaitHold();
    fm::Panel panel(port);
    report(name + "-armed", [&] {
        panel.startUp();
        panel.followSlider(fm::kSliderMax - station);
        const unsigned control = controlLines(port);
        const unsigned data = port.read(fm::Register::Data);
        return unless(control == 0 && data == station,
                      "control " + hex(control) + ", data " + hex(data));
    });
    for (;;) {
        ::pause();
    }
}

std::string switchedOff(fm::Port& port) {
    const unsigned control = controlLines(port);
    return unless(control == 2, "control " + hex(control));
}

std::string stationKept(fm::Port& port, std::uint8_t station) {
    const unsigned data = port.read(fm::Register::Data);
    return unless(data == station, "data " + hex(data) + ", not " + hex(station));
}

// What the killed ppdev panel's keeper left. The lock is waited for first, as a start waits
// for a keeper that holds it: once the lock is free, the keeper has done. A ppdev claim sets the
// control lines to the kernel's own start, so they are read by direct I/O, before any claim.
void leftByPpdevKeeper() {
    {
        const fm::FileDescriptor lock = fm::openLocked("/dev/parport0", O_RDWR);
        fm::DirectIoPort direct;
        report("keeper-ppdev-off", [&] { return switchedOff(direct); });
    }
    fm::PpdevPort port("/dev/parport0");
    report("keeper-ppdev-station-kept", [&] { return stationKept(port, kPpdevStation); });
}

// What the killed direct I/O panel's keeper left; the port's lock, /dev/port, is waited for.
void leftByDirectKeeper() {
    fm::DirectIoPort port;
    report("keeper-direct-off", [&] { return switchedOff(port); });
    report("keeper-direct-station-kept", [&] { return stationKept(port, kDirectStation); });
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string machine = argc == 2 ? argv[1] : "";
    const std::map<std::string, std::function<void()>> machines{
        {"standard", standardPc},
        {"lp", besideThePrinterDriver},
        {"only-278", [] { onlyPortAt("only-278", 0x278); }},
        {"odd-base", [] { onlyPortAt("odd-base", 0x2c0); }},
        {"two-ports", twoPorts},
        {"keeper-ppdev",
         [] {
             fm::PpdevPort port("/dev/parport0");
             panelUnderKeeper("keeper-ppdev", port, kPpdevStation);
         }},
        {"keeper-direct",
         [] {
             fm::DirectIoPort port;
             panelUnderKeeper("keeper-direct", port, kDirectStation);
         }},
        {"keeper-ppdev-left", leftByPpdevKeeper},
        {"keeper-direct-left", leftByDirectKeeper},
    };
    const auto found = machines.find(machine);
    if (found == machines.end()) {
        std::printf("FAIL probe: no machine '%s'\n", machine.c_str());
        return 2;
    }
    report(machine, [&] {
        found->second();
        return std::string();
    });
    std::printf("probe done, %d failed\n", failures);
    return failures == 0 ? 0 : 1;
}

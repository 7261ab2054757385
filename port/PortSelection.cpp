#include "port/PortSelection.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "port/DirectIoPort.h"
#include "port/ParallelPorts.h"
#include "port/PortError.h"
#include "port/PpdevPort.h"
#include "port/RecordedControlPort.h"
#include "port/simulated/SimulatedBoard.h"
#include "posix/PathText.h"
#include "posix/ProgramFolder.h"
#include "posix/SystemError.h"
#include "posix/XdgFolder.h"

namespace fm {

namespace {

constexpr std::string_view kSimulated = "simulated";
constexpr std::string_view kSimulatedAt = "simulated:";

std::string stateFolderPath() {
    return joinedPath(xdgFolder("XDG_STATE_HOME", ".local/state"), "fm");
}

// The folder of the journal and the control bytes' records, where a link that may not be
// followed is refused before any port is opened: a record or a journal written through it would
// land where another user chose. Not a PortError, which the default search takes as a reason to
// try the next way to the port.
void refuseLinked(const ProgramFolder& folder) {
    if (folder.isRefusedLink()) {
        throw SystemError(folder.path() +
                              ": a symbolic link that another user may have made; FM writes its "
                              "state only in a folder of your own there, or through a link of "
                              "yours in a folder that no one else may write",
                          folder.error());
    }
}

// A ppdev device, with the record of its control byte that each claim of the port writes over.
std::unique_ptr<Port> openPpdevDevice(const std::string& device, const SystemPaths& paths) {
    ProgramFolder records(stateFolderPath());
    refuseLinked(records);
    auto port = std::make_unique<PpdevPort>(device, paths);
    return std::make_unique<RecordedControlPort>(std::move(port), std::move(records),
                                                 controlRecordName(device));
}

// The simulated board at the default journal, in the state folder once it has been made and
// checked. The board reaches the journal by its path, which leads there as long as no one but
// the user may write the folder around it.
std::unique_ptr<Port> openDefaultJournal() {
    ProgramFolder journals(stateFolderPath());
    journals.makeWhereMissing();
    refuseLinked(journals);
    return std::make_unique<SimulatedBoard>(defaultJournalPath());
}

std::unique_ptr<Port> openPpdev(const SystemPaths& paths) {
    // Looking up the device belongs to the attempt too: a PortError from the lookup becomes the
    // reason ppdev failed, just like one from opening it.
    return openPpdevDevice(PpdevPort::deviceWithBase(kPortBase, paths), paths);
}

std::unique_ptr<Port> openDirectIo(const SystemPaths& paths) {
    return std::make_unique<DirectIoPort>(paths);
}

// The port `open` gives, or nothing with the reason kept in `whyNot`. A port that another
// panel or program holds is no reason to try another way: that would reach the same board.
std::unique_ptr<Port> attempt(std::unique_ptr<Port> (*open)(const SystemPaths&),
                              const SystemPaths& paths, std::string& whyNot) {
    try {
        // PortBusy derives from PortError, so its handler has to stand first; in the other order a
        // busy port would be noted as a mere reason and the next way tried. Exceptions of other
        // types pass through to the caller.
        return open(paths);
    } catch (const PortBusy&) {
        throw;
    } catch (const PortError& error) {
        whyNot = error.what();
        return nullptr;
    }
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const auto& part : parts) {
        // The separator goes in front of a part once there is text before it, so one part comes
        // out unchanged and an empty list gives an empty string.
        text += (text.empty() ? "" : std::string(separator)) + part;
    }
    return text;
}

std::string portsFound(const std::vector<ListedPort>& ports, ChoosingAdvice choosing) {
    std::vector<std::string> entries;
    for (const auto& port : ports) {
        const std::string found = port.device + " at " + hexAddress(port.base);
        entries.push_back(choosing ? found + " (" + choosing(port.device) + ")" : found);
    }
    return "The kernel knows these parallel ports: " + joined(entries, ", ");
}

std::string usbAdaptersFound(const std::vector<std::string>& adapters) {
    return joined(adapters, ", ") +
           (adapters.size() == 1 ? " is a USB printer adapter" : " are USB printer adapters") +
           ", which cannot drive the board: it passes only printer data, not the register lines";
}

// What stands between the user and the ports found, and what removes it.
std::vector<std::string> hindrances(const std::vector<ListedPort>& ports) {
    bool deviceMissing = false;
    std::string deniedDevice;
    for (const auto& port : ports) {
        // A missing device node is told apart from a forbidden one, since the remedies differ:
        // loading a module or gaining permission. The first forbidden device alone is kept, so the
        // advice names one. errno is tested last because it must come from the access() call just
        // before it.
        if (::access(port.device.c_str(), F_OK) != 0) {
            deviceMissing = true;
        } else if (deniedDevice.empty() && ::access(port.device.c_str(), R_OK | W_OK) != 0 &&
                   errno == EACCES) {
            deniedDevice = port.device;
        }
    }
    std::vector<std::string> advice;
    if (deviceMissing) {
        advice.push_back(
            "To reach a port through ppdev, load the ppdev module (sudo modprobe "
            "ppdev)");
    }
    if (!deniedDevice.empty()) {
        advice.push_back("You may not open " + deniedDevice + ": " +
                         permissionAdvice(deniedDevice));
    }
    return advice;
}

// What the user can do when the port at 0x378 cannot be had: the ports the machine has, each
// with the way to choose it.
std::string advice(const SystemPaths& paths, ChoosingAdvice choosing) {
    std::error_code error;
    const auto ports = listedPorts(paths, error);
    if (!ports.empty()) {
        auto sentences = hindrances(ports);
        sentences.insert(sentences.begin(), portsFound(ports, choosing));
        return joined(sentences, ". ");
    }
    if (const auto adapters = usbPrinterAdapters(paths); !adapters.empty()) {
        return usbAdaptersFound(adapters) +
               ". The board needs a parallel port, such as one on "
               "a PCI Express card";
    }
    return "To use the board, load the ppdev module (sudo modprobe ppdev), join the lp group (" +
           joinGroupCommand("lp") + ") and log in again";
}

PortChoice openHardware(const SystemPaths& paths, Fallback fallback, ChoosingAdvice choosing) {
    std::string ppdevReason;
    std::string directReason;
    if (auto port = attempt(openPpdev, paths, ppdevReason)) {
        return {std::move(port), {}};
    }
    if (auto port = attempt(openDirectIo, paths, directReason)) {
        return {std::move(port), {}};
    }
    const std::string unreachable =
        "The parallel port at " + hexAddress(kPortBase) + " cannot be reached";
    const std::string reasons = "Through ppdev: " + ppdevReason +
                                ". Through direct I/O: " + directReason + ". " +
                                advice(paths, choosing);
    if (fallback == Fallback::None) {
        throw PortError(unreachable + ". " + reasons);
    }
    const auto journal = defaultJournalPath();
    return {openDefaultJournal(), unreachable +
                                      ", so the panel runs on the simulated board (journal " +
                                      journal + "). " + reasons};
}

// The kinds of port a setting's value can name.
enum class Named { Hardware, Simulated, SimulatedAt, Device, Nothing };

Named kindNamed(std::string_view value) {
    if (value.empty()) {
        return Named::Hardware;
    }
    if (value == kSimulated) {
        return Named::Simulated;
    }
    // The size check demands a path after the colon: "simulated:" alone falls through to the last
    // line and, lacking a leading slash, names nothing.
    if (value.starts_with(kSimulatedAt) && value.size() > kSimulatedAt.size()) {
        return Named::SimulatedAt;
    }
    // Only an absolute path counts as a device, so "parport1" or "dev/parport1" is refused.
    // Whether the path exists is not looked at here.
    return value.starts_with('/') ? Named::Device : Named::Nothing;
}

[[noreturn]] void refuse(const PortSetting& setting) {
    const std::string place = setting.file.empty() ? "" : " in " + setting.file;
    throw PortSettingError(setting.name + "='" + setting.value + "'" + place +
                           " names no port: leave it empty for the parallel port at 0x378, or "
                           "set it to 'simulated', 'simulated:PATH' or a ppdev device such as "
                           "'/dev/parport1'");
}

}  // namespace

std::string defaultJournalPath() {
    return joinedPath(stateFolderPath(), "port.journal");
}

void checkPortSetting(const PortSetting& setting) {
    // Judges the form of the value alone and opens nothing: "/dev/parport9" passes here even if
    // there is no such device, and fails later in openPort().
    if (kindNamed(setting.value) == Named::Nothing) {
        refuse(setting);
    }
}

PortChoice openPort(const PortSetting& setting, const SystemPaths& paths, Fallback fallback) {
    const std::string_view value = setting.value;
    switch (kindNamed(value)) {
        case Named::Hardware:
            return openHardware(paths, fallback, setting.choosing);
        case Named::Simulated:
            return {openDefaultJournal(), {}};
        case Named::SimulatedAt:
            return {
                std::make_unique<SimulatedBoard>(std::string(value.substr(kSimulatedAt.size()))),
                {}};
        case Named::Device:
            return {openPpdevDevice(setting.value, paths), {}};
        case Named::Nothing:
            break;
    }
    refuse(setting);
}

}  // namespace fm

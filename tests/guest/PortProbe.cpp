// Runs inside an emulated PC, against the kernel's own parport_pc and ppdev drivers: drives the
// parallel port through the panel's real backends and prints one line per check, "ok NAME" or
// "FAIL NAME: why", then "probe done".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "DirectIoPort.h"
#include "PortError.h"
#include "PpdevPort.h"
#include "Tuner.h"

namespace {

int failures = 0;

void report(const char* name, const std::function<std::string()>& check) {
    try {
        const std::string failure = check();
        if (failure.empty()) {
            std::printf("ok %s\n", name);
        } else {
            ++failures;
            std::printf("FAIL %s: %s\n", name, failure.c_str());
        }
    } catch (const std::exception& error) {
        ++failures;
        std::printf("FAIL %s: %s\n", name, error.what());
    }
    std::fflush(stdout);
}

std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", value);
    return text;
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

// The tuner's part of the panel's start-up, with the slider's clamp standing in for the slider.
void startUp(fm::Tuner& tuner) {
    tuner.switchOn();
    const int position =
        std::clamp(tuner.tuneTo(tuner.latchedStation()), fm::kSliderMin, fm::kSliderMax);
    if (position != fm::kSliderMin) {
        tuner.followSlider(position);
    }
    tuner.readOnOffState();
}

std::string startUpKeeps(fm::Port& port, std::uint8_t latched) {
    port.write(fm::Register::Data, latched);
    fm::Tuner tuner(port);
    startUp(tuner);
    const unsigned data = port.read(fm::Register::Data);
    const unsigned control = port.read(fm::Register::Control);
    if (tuner.tuneValue != latched || data != latched || (control & 2) != 0 ||
        tuner.radioOff != 0) {
        return "tuneValue " + std::to_string(tuner.tuneValue) + ", data " + std::to_string(data) +
               ", control " + hex(control) + ", radioOff " + std::to_string(tuner.radioOff);
    }
    return {};
}

template <typename Open>
std::string secondHolderRefused(Open open) {
    const auto start = std::chrono::steady_clock::now();
    try {
        open();
        return "a second holder got the port";
    } catch (const fm::PortBusy&) {
        const auto waited = std::chrono::steady_clock::now() - start;
        return waited < std::chrono::seconds(1) ? std::string() : "refused only after a wait";
    }
}

void throughPpdev() {
    std::string device;
    report("ppdev-found", [&] {
        device = fm::PpdevPort::deviceWithBase(fm::kPortBase);
        return device == "/dev/parport0" ? std::string() : "found " + device;
    });
    if (device.empty()) {
        return;
    }
    fm::PpdevPort port(device);
    report("ppdev-data", [&] { return dataRoundTrips(port); });
    report("ppdev-control", [&] {
        const auto [on, off] = controlReadBack(port);
        return on == 0 && off == 2 ? std::string() : "read " + hex(on) + " and " + hex(off);
    });
    report("ppdev-start-up", [&] { return startUpKeeps(port, 128); });
    report("ppdev-second-refused",
           [&] { return secondHolderRefused([&] { fm::PpdevPort second(device); }); });
}

void throughDirectIo() {
    fm::DirectIoPort port;
    report("direct-data", [&] { return dataRoundTrips(port); });
    report("direct-control", [&] {
        const auto [on, off] = controlReadBack(port);
        std::printf("direct I/O control reads %s after 0, %s after 2\n", hex(on).c_str(),
                    hex(off).c_str());
        // Only the five low bits exist on the port; the rest read as the hardware pleases.
        return (on & 0x1f) == 0 && (off & 0x1f) == 2 ? std::string()
                                                     : "read " + hex(on) + " and " + hex(off);
    });
    report("direct-start-up", [&] { return startUpKeeps(port, 254); });
    report("direct-second-refused",
           [&] { return secondHolderRefused([] { fm::DirectIoPort second; }); });
}

}  // namespace

int main() {
    report("ppdev", [] {
        throughPpdev();
        return std::string();
    });
    report("direct", [] {
        throughDirectIo();
        return std::string();
    });
    std::printf("probe done, %d failed\n", failures);
    return failures == 0 ? 0 : 1;
}

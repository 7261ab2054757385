#!/usr/bin/python3
"""The panel's start-up as a user sees it, against a bare Qt window with the same controls.

Usage: startup.py FM BARE_WINDOW [PAIRS]

Both run under an X server of their own (Xvfb) with a window manager (openbox), timed from the
fork to the MapNotify of their window's frame on the root window, read as the event arrives
(no polling). The runs alternate, panel then bare window, PAIRS times (51 by default), in each
of three bus settings: a session bus of the benchmark's own, no bus reachable, and
DBUS_SESSION_BUS_ADDRESS unset. Prints each median, the median of the pairs' ratios, and the
resident memory of both two seconds after start (the median of three runs).
"""
import contextlib
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, display as xdisplay

MAP_TIMEOUT = 60.0
MEMORY_RUNS = 3
MEMORY_AFTER = 2.0


def start_x():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp",
                               "-screen", "0", "1024x768x24"], pass_fds=[write_end],
                              stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as numbers:
        number = numbers.readline().strip()
    return server, ":" + number


def wait_for_window_manager(screen_display):
    root = screen_display.screen().root
    check = screen_display.intern_atom("_NET_SUPPORTING_WM_CHECK")
    deadline = time.monotonic() + MAP_TIMEOUT
    while time.monotonic() < deadline:
        if root.get_full_property(check, X.AnyPropertyType):
            return
        time.sleep(0.05)
    sys.exit("the window manager did not start")


class MapWatch:
    """Hears the root window's children being mapped, as the window manager frames each."""

    def __init__(self, name):
        self.display = xdisplay.Display(name)
        self.display.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.display.sync()

    def drain(self):
        while self.display.pending_events():
            self.display.next_event()

    def next_frame_mapped(self):
        deadline = time.monotonic() + MAP_TIMEOUT
        while True:
            while self.display.pending_events():
                event = self.display.next_event()
                if event.type == X.MapNotify and not event.override:
                    return time.monotonic()
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.display.fileno()], [], [], left)[0]:
                sys.exit("no window was mapped within a minute")


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def run_once(command, environment, folder, watch, memory):
    watch.drain()
    started = time.monotonic()
    process = subprocess.Popen(command, env=environment, cwd=folder,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    mapped = watch.next_frame_mapped()
    resident = None
    if memory:
        time.sleep(max(0.0, started + MEMORY_AFTER - time.monotonic()))
        resident = resident_kib(process.pid)
    process.send_signal(signal.SIGTERM)
    process.wait()
    return mapped - started, resident


def bus_settings(base, bus_address):
    own = dict(base, DBUS_SESSION_BUS_ADDRESS=bus_address)
    none = dict(base, DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/fm-bench-bus")
    unset = {key: value for key, value in base.items() if key != "DBUS_SESSION_BUS_ADDRESS"}
    return [("own session bus", own), ("no bus reachable", none), ("address unset", unset)]


@contextlib.contextmanager
def desktop(prefix):
    """An X server of its own with openbox, a session bus of its own and a folder for the
    program's files, with a valid data.ctf: yields the folder, the environment to start a program
    in, the bus's address and the watch on the root window."""
    server, name = start_x()
    folder = tempfile.mkdtemp(prefix=prefix)
    bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                          "--print-pid=1"], capture_output=True, text=True, check=True)
    bus_address, bus_pid = bus.stdout.split()[:2]
    base = dict(os.environ, DISPLAY=name, FM_PORT=f"simulated:{folder}/port.journal",
                XDG_CONFIG_HOME=folder, XDG_STATE_HOME=folder)
    base.pop("QT_QPA_PLATFORM", None)
    manager = subprocess.Popen(["openbox"], env=base, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        with open(os.path.join(folder, "data.ctf"), "wb") as presets:
            presets.write(b"".join(b"%d\r\n" % (10 * slot) for slot in range(1, 10)))
        watch = MapWatch(name)
        wait_for_window_manager(watch.display)
        yield folder, base, bus_address, watch
    finally:
        manager.terminate()
        manager.wait()
        os.kill(int(bus_pid), signal.SIGTERM)
        server.terminate()
        server.wait()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    # Absolute: the programs start in a folder of the benchmark's own.
    fm, bare = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    pairs = int(sys.argv[3]) if len(sys.argv) == 4 else 51
    with desktop("fm-bench-") as (folder, base, bus_address, watch):
        print(f"{pairs} interleaved pairs, {os.cpu_count()} cores")
        for setting, environment in bus_settings(base, bus_address):
            times = {"panel": [], "bare": []}
            memory = {"panel": [], "bare": []}
            for pair in range(pairs + MEMORY_RUNS):
                measuring_memory = pair >= pairs
                for which, command in (("panel", [fm]), ("bare", [bare])):
                    took, resident = run_once(command, environment, folder, watch,
                                              measuring_memory)
                    (memory[which] if measuring_memory else times[which]).append(
                        resident if measuring_memory else took)
            ratios = [panel / bare_time for panel, bare_time in zip(times["panel"], times["bare"])]
            panel_kib = statistics.median(memory["panel"])
            bare_kib = statistics.median(memory["bare"])
            print(f"{setting}: panel {statistics.median(times['panel']) * 1e3:.1f} ms, bare "
                  f"{statistics.median(times['bare']) * 1e3:.1f} ms, median ratio "
                  f"{statistics.median(ratios):.3f}; resident {panel_kib / 1024:.1f} MiB "
                  f"against {bare_kib / 1024:.1f} MiB (+{(panel_kib - bare_kib) / 1024:.2f})")


if __name__ == "__main__":
    main()

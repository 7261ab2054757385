#!/usr/bin/python3
"""The sections of the functions that a start of the panel runs, one a line, for the link to lay
out side by side.

Usage: start_up_order.py FM > app/start-up.order

FM is the panel built with -ffunction-sections. It runs under callgrind on the simulated board,
under an X server of its own with openbox, as startup.py starts it: once without the scale's
cache and with a session bus of its own, once with the cache and no bus, each until two seconds
after its window is mapped, when startup.py reads the memory. Every function of the program that
either run called is listed once, then a pattern for all other functions, which puts them after.
"""
import os
import re
import signal
import subprocess
import sys
import time

from startup import MEMORY_AFTER, desktop

# callgrind names a constructor or destructor by its complete-object symbol (C1, D1), which g++
# makes an alias of the base-object one (C2, D2) whose section carries the code.
ALIASES = (("C1E", "C2E"), ("C1I", "C2I"), ("D1E", "D2E"), ("D0E", "D2E"))


def section_of(function):
    # g++ puts main and the static constructors in sections of a kind of their own.
    if function == "main" or function.startswith("_GLOBAL__sub_I"):
        return ".text.startup." + function
    return ".text." + function


def functions_run(profile, program):
    """The program's own functions in a callgrind profile, in the order the profile names them."""
    objects, functions, current, seen = {}, {}, None, {}
    for line in open(profile, encoding="utf-8", errors="replace"):
        named = re.match(r"^(c?ob)=\((\d+)\)(?: (.*))?", line)
        if named:
            objects.setdefault(named.group(2), named.group(3))
            if named.group(1) == "ob":
                current = objects[named.group(2)]
            continue
        named = re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?", line)
        if named:
            functions.setdefault(named.group(2), named.group(3))
            function = functions[named.group(2)]
            ours = current and os.path.realpath(current) == program
            if named.group(1) == "fn" and ours and not function.startswith("0x"):
                # A recursive call's frame is named with a quote and its depth.
                seen.setdefault(function.split("'")[0], None)
    return list(seen)


def profile_start(program, environment, folder, watch, profile):
    watch.drain()
    process = subprocess.Popen(
        ["valgrind", "--tool=callgrind", "--demangle=no", f"--callgrind-out-file={profile}",
         program], env=environment, cwd=folder, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    watch.next_frame_mapped()
    time.sleep(MEMORY_AFTER)
    process.send_signal(signal.SIGTERM)
    process.wait()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    program = os.path.realpath(sys.argv[1])
    with desktop("fm-order-") as (folder, base, bus_address, watch):
        # A cache of the scale's own, which the first start makes and the second finds.
        base = dict(base, XDG_CACHE_HOME=folder)
        sections = {}
        for run, bus_setting in enumerate((bus_address, "unix:path=/nonexistent/fm-order-bus")):
            profile = os.path.join(folder, f"callgrind.{run}")
            profile_start(program, dict(base, DBUS_SESSION_BUS_ADDRESS=bus_setting), folder,
                          watch, profile)
            for function in functions_run(profile, program):
                sections.setdefault(section_of(function), None)
                for complete, base_object in ALIASES:
                    if complete in function:
                        sections.setdefault(section_of(function.replace(complete, base_object)),
                                            None)
        if not sections:
            sys.exit("callgrind saw none of the program's functions")
        # gold puts the sections that the list leaves out before those it lists, unless a pattern
        # names them: the start's functions come first, beside the headers that the loader
        # reads, and the rest after them.
        sys.stdout.write("".join(section + "\n" for section in sections) + ".text.*\n")


if __name__ == "__main__":
    main()

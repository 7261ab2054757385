#!/usr/bin/python3
"""Reads the running panel through the AT-SPI tree, as a screen reader does: the controls'
names, descriptions and checked states, the slider's value, and the announcements when "OFF/ON"
and "M" are pressed through their accessible actions; with the argument "menu", the open menu's
items' names and descriptions as the keyboard focuses each. Exits 1 with the reason on the first
mismatch."""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

# How long the panel may take to appear in the tree, or to announce a change, on a busy machine.
BOUND_SECONDS = 60


def fail(why):
    print("accessibility: " + why, file=sys.stderr)
    sys.exit(1)


def panel_application():
    deadline = time.monotonic() + BOUND_SECONDS
    while time.monotonic() < deadline:
        for application in pyatspi.Registry.getDesktop(0):
            if application is not None and application.name == "FM":
                return application
        time.sleep(0.05)
    fail("no application FM in the tree")


def controls(application):
    found = {}

    def walk(node):
        if node.getRoleName() in ("push button", "slider"):
            found[node.name] = node
        for child in node:
            if child is not None:
                walk(child)

    # The tree fills in as the window is built.
    deadline = time.monotonic() + BOUND_SECONDS
    while time.monotonic() < deadline:
        found.clear()
        walk(application)
        if len(found) == 12:
            return found
        time.sleep(0.05)
    fail("controls in the tree: %s" % sorted(found))


def expect(what, got, wanted):
    if got != wanted:
        fail("%s is %r, not %r" % (what, got, wanted))


# The frequencies of the presets 10 to 90 that the scenario starts with.
FREQUENCIES = ["107.6", "107.3", "106.9", "106.6", "106.2", "105.9", "105.5", "105.2", "104.8"]


def descriptions(found, memory):
    for slot in range(1, 10):
        station = "Preset %d, %s MHz" % (slot, FREQUENCIES[slot - 1])
        wanted = ("Stores the station shown as preset %d in place of %s" if memory else
                  "Recalls the station of preset %d, %s") % (slot, station)
        expect("the description of Preset %d" % slot, found["Preset %d" % slot].description,
               wanted)
    expect("the description of M", found["M"].description,
           "Memory mode is on" if memory else "Memory mode is off")


def checked(control):
    return control.getState().contains(pyatspi.STATE_CHECKED)


def down(found, radio_on):
    """OFF/ON checked while the radio plays; no preset holds the station the scenario plays."""
    expect("OFF/ON's checked state", checked(found["OFF/ON"]), radio_on)
    for slot in range(1, 10):
        expect("Preset %d's checked state" % slot, checked(found["Preset %d" % slot]), False)


def press_and_hear(control, wanted):
    """Presses `control` through its action and waits for the description change event."""
    heard = []

    def listener(event):
        if event.source == control and event.source.description == wanted:
            heard.append(event)
            pyatspi.Registry.stop()

    def give_up():
        pyatspi.Registry.stop()
        return False

    pyatspi.Registry.registerEventListener(listener,
                                           "object:property-change:accessible-description")
    GLib.idle_add(lambda: control.queryAction().doAction(0) and False)
    GLib.timeout_add_seconds(BOUND_SECONDS, give_up)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(listener,
                                             "object:property-change:accessible-description")
    if not heard:
        fail("no announcement of %r from %s" % (wanted, control.name))


# The menu's items that take the focus in the view the panel opens in ("Max" is disabled), and
# what each says it does in English.
MENU = {
    "Stotys": "Stations: a heading, which does nothing",
    "Min": "",
    "Ant": "On top: keeps the window above all others",
    "Durys": "Door: switches the radio off and quits",
}


def menu():
    """Walks the open menu with the Down key and hears each item that takes the focus, as a
    screen reader meets them: an open menu is no child of the application in the tree."""
    heard = {}

    def listener(event):
        if event.detail1 == 1 and event.source.getRoleName().endswith("menu item"):
            heard[event.source.name] = event.source.description
            if len(heard) == len(MENU):
                pyatspi.Registry.stop()
            else:
                GLib.idle_add(press_down)

    def press_down():
        subprocess.run(["xdotool", "key", "Down"], check=True)
        return False

    def give_up():
        pyatspi.Registry.stop()
        return False

    pyatspi.Registry.registerEventListener(listener, "object:state-changed:focused")
    GLib.idle_add(press_down)
    GLib.timeout_add_seconds(BOUND_SECONDS, give_up)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(listener, "object:state-changed:focused")
    expect("the menu's items and their descriptions", heard, MENU)


def main():
    if sys.argv[1:] == ["menu"]:
        menu()
        return
    found = controls(panel_application())
    expect("the description of OFF/ON", found["OFF/ON"].description, "The radio is on")
    descriptions(found, memory=False)
    slider = found["Tuning position"]
    value = slider.queryValue()
    expect("the slider's value", value.currentValue, 127.0)
    expect("the slider's range", (value.minimumValue, value.maximumValue), (1.0, 255.0))

    down(found, radio_on=True)
    press_and_hear(found["OFF/ON"], "The radio is off")
    down(found, radio_on=False)
    press_and_hear(found["M"], "Memory mode is on")
    descriptions(found, memory=True)
    press_and_hear(found["M"], "Memory mode is off")
    descriptions(found, memory=False)


main()

#!/usr/bin/env bash
# The end-to-end scenarios of the views under the window managers of the desktops in use, and the
# window as a screen reader reads it.
# Usage: views.sh FM_BINARY SCENARIO [HELPER...]; runs inside xvfb-run.
source "$(dirname "$0")/lib.sh"

case "$scenario" in
views-*)
    # Five view changes in a row: each takes its size and leaves the frame where the window
    # manager first put it, at the designed corner, and "Ant" sets and clears stay-on-top,
    # whatever the view. From the menu's end, Up three times is the view that is not shown.
    # weston's X window manager places windows as it likes, draws their frames itself and keeps
    # none on top: there the window stays where it first showed, and stay-on-top is not looked at.
    [ "$scenario" != views-weston ] || start_xwayland x11
    printf 'write 0x378 128\n' >"$journal"
    presets 0 0 0 0 0 0 0 0 0 >data.ctf
    "$fm" 2>stderr &
    pid=$!
    window=$(shown_window_named Form1)
    corner="249 139"
    if [ "$scenario" = views-weston ]; then
        # weston makes the panel the active window once it has framed it.
        for _ in $(seq 200); do
            active=$(xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*# \(0x[0-9a-f]*\).*/\1/p')
            [ "$((active))" = "$((window))" ] && break
            sleep 0.05
        done
        [ "$((active))" = "$((window))" ] || fail "weston never made the panel active"
        # weston may still move it to the place it asked for: the corner counts once it has held
        # still for a second.
        corner=$(frame_corner "$window")
        still=0
        for _ in $(seq 400); do
            sleep 0.05
            moved=$(frame_corner "$window")
            if [ "$moved" = "$corner" ]; then
                still=$((still + 1))
                [ $still -lt 20 ] || break
            else
                corner=$moved still=0
            fi
        done
        [ $still -ge 20 ] || fail "the window never held still; its frame at $corner"
    fi
    wait_for_view "$window" "$(window_size "$window" | tr ' ' x)" no "$corner"
    xprop -root _NET_SUPPORTED | grep -q _NET_WM_STATE_ABOVE || ignored=any
    for step in "Min 314x25 no" "Ant 314x25 yes" "Max 533x100 yes" "Ant 533x100 no" \
        "Min 314x25 no"; do
        read -r item size onTop <<<"$step"
        if [ "$item" = Ant ]; then
            choose_from_menu "$window" Up Up Return
        else
            choose_from_menu "$window" Up Up Up Return
        fi
        # The window, also where a native window made anew would stand for it.
        window=$(shown_window_named Form1)
        wait_for_view "$window" "$size" "${ignored:-$onTop}" "$corner"
    done
    choose_durys "$window"
    expect_exit $pid 0
    expect_journal "$(started_journal "write 0x37a 2")"
    ;;
accessibility)
    # The names and descriptions as a screen reader reads them from the AT-SPI tree.
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
        >/dev/null || fail "no accessibility bus"
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    start_panel
    /usr/bin/python3 "$here/accessibility-check.py" "$window" || fail "the accessibility tree"
    wait_for_journal "$(started_journal "write 0x37a 2")"
    # The menu's items, heard as the keyboard focuses each in the open menu.
    xdotool windowactivate --sync "$window"
    xdotool key shift+F10
    open_menu "$window" >/dev/null
    /usr/bin/python3 "$here/accessibility-check.py" menu || fail "the menu's accessibility tree"
    xdotool key Escape
    wait_for_menu_closed "$window"
    wmctrl -c Form1
    expect_exit $pid 0
    ;;
*)
    fail "unknown scenario $scenario"
    ;;
esac
exit_scenario

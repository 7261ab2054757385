#!/usr/bin/env bash
# The end-to-end scenarios of the command line's actions, on a running panel over the bus or on
# the port itself.
# Usage: actions.sh FM_BINARY SCENARIO [HELPER...]; runs inside xvfb-run.
source "$(dirname "$0")/lib.sh"

case "$scenario" in
actions-on-panel)
    # The command line's actions go to the panel that runs, which shows each at once; a usage
    # error reaches neither.
    start_panel
    wait_for_player fm
    started=$(started_journal)
    status=$("$fm" --preset 3 --status) || fail "--preset 3 --status failed"
    [ "$status" = "$(printf '%s\n' radio=on position=225 station=30 frequency=106.9 preset=3 \
        'name=Preset 3')" ] || fail "status: $status"
    wait_for_playerctl metadata xesam:title "Preset 3, 106.9 MHz"
    "$fm" --off || fail "--off failed"
    wait_for_playerctl status Stopped
    "$fm" --tune 200 --on --frequency 103.5 || fail "--tune --on --frequency failed"
    wait_for_journal "$started" "write 0x378 30" "write 0x37a 2" "write 0x378 55" "write 0x37a 0" \
        "write 0x378 127"
    for refused in "--preset 0" "--preset 10" "--tune 0" "--tune 256" "--frequency 108.1" \
        "--frequency 98.9" "--frequency 103,5" "--off-after 5x" "--off-after 169h" "--on --tune x"; do
        refusal=0
        # shellcheck disable=SC2086
        "$fm" $refused 2>refused || refusal=$?
        [ "$refusal" = 2 ] || fail "$refused: exit status $refusal, not a usage error"
        grep -q "Try '" refused || fail "$refused: $(cat refused)"
    done
    # In memory mode a recall stays a recall: nothing is stored, and memory mode stays on.
    xdotool windowactivate --sync "$window" key m
    wait_for_property CanGoNext false
    "$fm" --preset 2 || fail "--preset 2 in memory mode failed"
    wait_for_playerctl metadata xesam:title "Preset 2, 107.3 MHz"
    [ "$(player_property CanGoNext)" = false ] || fail "memory mode ended"
    xdotool windowactivate --sync "$window" key m
    wait_for_property CanGoNext true
    [ "$(cat data.ctf)" = "$(presets 10 20 30 40 50 60 70 80 90)" ] || fail "data.ctf: $(cat data.ctf)"
    # The sleep timer: its minutes in the title, then the radio off, never on.
    "$fm" --off-after 2s || fail "--off-after failed"
    wait_for_playerctl metadata xesam:title "Preset 2, 107.3 MHz (off in 1 min)"
    wait_for_playerctl status Stopped
    wait_for_playerctl metadata xesam:title "Preset 2, 107.3 MHz"
    # The remote control's keys as the README's lircrc runs them.
    grep '^ *config = fmpanel ' "$here/../docs/remote/lircrc" | sed 's/^ *config = fmpanel //' |
        while read -r key; do
            # shellcheck disable=SC2086
            "$fm" $key || fail "lircrc: fmpanel $key failed"
        done
    wait_for_playerctl metadata xesam:title "Preset 2, 107.3 MHz (off in 30 min)"
    wmctrl -c Form1
    expect_exit $pid 0
    expect_journal "$started" "write 0x378 30" "write 0x37a 2" "write 0x378 55" "write 0x37a 0" \
        "write 0x378 127" "write 0x378 20" "write 0x37a 2" "write 0x37a 0" "write 0x378 10" \
        "write 0x378 20" "write 0x37a 2"
    ;;
actions-without-panel)
    # No panel, no display, no bus: the command acts on the port itself and leaves it as it is.
    printf 'write 0x378 128\n' >"$journal"
    presets 10 20 30 40 50 60 70 80 90 >data.ctf
    no_desktop() { env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$@"; }
    status=$(no_desktop "$fm" --preset 3 --off --status) || fail "--preset 3 --off --status failed"
    [ "$status" = "$(printf '%s\n' radio=off position=225 station=30 frequency=106.9 preset=3 \
        'name=Preset 3')" ] || fail "status: $status"
    no_desktop "$fm" --tune 200 --toggle || fail "--tune 200 --toggle failed"
    expect_journal "write 0x378 128" "read 0x378 128" "read 0x37a 0" "write 0x378 30" \
        "write 0x37a 2" "read 0x378 30" "read 0x37a 2" "write 0x378 55" "write 0x37a 0"
    [ "$(cat data.ctf)" = "$(presets 10 20 30 40 50 60 70 80 90)" ] || fail "data.ctf was written"
    no_desktop "$fm" --off-after 30m 2>stderr && fail "--off-after was taken without a panel"
    grep -qx "FM: --off-after needs a panel running on the port, and none does." stderr ||
        fail "stderr: $(cat stderr)"
    rm data.ctf
    no_desktop "$fm" --preset 1 2>stderr && fail "--preset was taken without data.ctf"
    grep -qxF "FM: $(pwd -P)/data.ctf: File not found." stderr || fail "stderr: $(cat stderr)"
    status=$(no_desktop "$fm" --status) || fail "--status failed without data.ctf"
    [ "$status" = "$(printf '%s\n' radio=on position=200 station=55 frequency=106.1 preset=0 \
        'name=')" ] || fail "status without data.ctf: $status"
    # Never the simulated board in place of a port that cannot be had.
    no_desktop env -u FM_PORT XDG_STATE_HOME="$work/state" "$fm" --on 2>stderr &&
        fail "--on was taken without a port"
    grep -q "^FM: The parallel port at 0x378 cannot be reached" stderr || fail "stderr: $(cat stderr)"
    [ ! -e "$work/state" ] || fail "a simulated board stood in: $(find "$work/state")"
    ;;
stopped-panel)
    # A stopped panel answers nothing: a command gives up on it with one line of its own, and a
    # second launch shows its box, each after a bound of their own rather than the bus's.
    start_panel
    wait_for_player fm
    kill -STOP $pid
    for action in --on --status; do
        silent=0
        "$fm" $action >stdout.command 2>stderr.command || silent=$?
        [ "$silent" = 1 ] || fail "$action: exit status $silent, not 1"
        [ "$(cat stderr.command)" = "FM: the panel (process $pid) does not answer." ] ||
            fail "$action: stderr: $(cat stderr.command)"
        [ ! -s stdout.command ] || fail "$action printed: $(cat stdout.command)"
    done
    "$fm" 2>stderr.second &
    second=$!
    answer_box
    expect_exit $second 1
    grep -qxF "FM: The port is in use by another panel ($journal, process $pid), and the panel \
(process $pid) does not answer." stderr.second || fail "second launch: $(cat stderr.second)"
    kill -CONT $pid
    wmctrl -c Form1
    expect_exit $pid 0
    ;;
refused-command)
    # A command that the panel refuses while its box is open says so in one line and nothing
    # else, however its end meets what the bus still sends: 2000 of them, eight at a time, while
    # clients that come and go keep the bus announcing names to every connection.
    start_panel
    wait_for_player fm
    rm data.ctf && mkdir data.ctf
    playerctl next 2>/dev/null &
    failing=$!
    window_named FM >/dev/null
    churn() {
        while :; do
            dbus-send --session --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId
        done
    }
    churners=()
    for _ in $(seq 4); do
        churn >/dev/null 2>&1 &
        churners+=($!)
    done
    trap 'kill ${churners[*]} $wm 2>/dev/null; rm -rf "$work"' EXIT
    printf '%s\n' "FM: The panel is showing a message; answer it first." >refusal
    for round in $(seq 250); do
        commands=()
        for command in $(seq 8); do
            "$fm" --on 2>"stderr.$command" &
            commands+=($!)
        done
        for command in $(seq 8); do
            status=0
            wait "${commands[command - 1]}" || status=$?
            cmp -s refusal "stderr.$command" || fail "round $round: stderr: $(cat "stderr.$command")"
            [ "$status" = 1 ] || fail "round $round: exit status $status, not 1"
        done
    done
    kill "${churners[@]}"
    answer_box
    wait $failing || true
    wmctrl -c Form1
    expect_exit $pid 0
    ;;
ending-panel)
    # A command whose call meets the panel ending waits for it to end, then acts on the port
    # itself: the panel, stopped, has SIGTERM waiting for it while the command's call waits too.
    start_panel
    wait_for_player fm
    dbus-monitor --session "type='method_call',interface='fm.Panel'" >monitor 2>&1 &
    monitor=$!
    trap 'kill $monitor $wm 2>/dev/null; rm -rf "$work"' EXIT
    wait_for_line ".*member=NameLost.*" monitor
    kill -STOP $pid
    kill -TERM $pid
    "$fm" --tune 100 2>stderr.command &
    command=$!
    wait_for_line ".*member=Tune" monitor
    kill -CONT $pid
    expect_exit $pid 143
    expect_exit $command 0
    [ ! -s stderr.command ] || fail "the command said: $(cat stderr.command)"
    expect_journal "$(started_journal "write 0x37a 2" "read 0x378 128" "read 0x37a 2" \
        "write 0x378 155")"
    ;;
*)
    fail "unknown scenario $scenario"
    ;;
esac
exit_scenario

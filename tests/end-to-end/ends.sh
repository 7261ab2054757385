#!/usr/bin/env bash
# The end-to-end scenarios of the panel's ends: closed, signalled, crashed or killed, on a full
# disk or with its X server or window gone, and the keeper that switches the radio off after it.
# Usage: ends.sh FM_BINARY SCENARIO KEEPER; runs inside xvfb-run.
source "$(dirname "$0")/lib.sh"

case "$scenario" in
full-disk-at-signal)
    # The switch-off cannot be journaled: said on standard error, the status still the signal's.
    start_panel_on_full_disk
    kill -TERM $pid
    expect_exit $pid 143
    expect_switch_off_failed
    ;;
full-disk-at-close | full-disk-at-durys)
    # The switch-off of a close cannot be journaled: said on standard error, and in a box while
    # the window is there, and the exit status says the radio was left on. A "Durys" that fails
    # so is a failed action: its box, and the panel goes on, until the close that follows.
    start_panel_on_full_disk
    if [ "$scenario" = full-disk-at-durys ]; then
        choose_durys "$window"
        answer_box
        eventually 200 no_window_named FM || fail "the box of the failed Durys is still there"
        kill -0 $pid 2>/dev/null || fail "the panel ended at a failed Durys"
        expect_switch_off_failed_so_far
    fi
    wmctrl -c Form1
    answer_box_if_any $pid
    expect_exit $pid 1
    expect_switch_off_failed
    ;;
signal-at-start-up-box)
    # The first start, with no data.ctf yet: a logout while its box waits still switches off.
    printf 'write 0x378 128\n' >"$journal"
    "$fm" 2>stderr &
    pid=$!
    window_named FM >/dev/null
    kill -TERM $pid
    expect_exit $pid 143
    expect_journal "write 0x378 128" "write 0x37a 0" "read 0x378 128" "write 0x378 128" \
        "write 0x37a 2"
    ;;
bus-at-start-up-box)
    # The first start, with no data.ctf yet: the panel is on the bus while its box waits. A
    # command is refused as any box refuses it, its state is read, and a second launch brings
    # the box to the front, over another program's window.
    printf 'write 0x378 128\n' >"$journal"
    "$fm" 2>stderr &
    pid=$!
    box=$(window_named FM)
    wait_for_player fm
    refusal=0
    "$fm" --on 2>refused || refusal=$?
    [ "$refusal" = 1 ] && grep -qx "FM: The panel is showing a message; answer it first." refused ||
        fail "--on: exit status $refusal, $(cat refused)"
    "$fm" --status >status || fail "--status failed"
    grep -qx radio=on status || fail "status: $(cat status)"
    xmessage -name other -title other "another program" &
    other=$!
    trap 'kill $wm $other 2>/dev/null; rm -rf "$work"' EXIT
    xdotool windowactivate --sync "$(window_named other)"
    "$fm" 2>stderr.second || fail "the second launch failed: $(cat stderr.second)"
    eventually 200 active "$box" || fail "the second launch left the box behind"
    kill $other
    answer_box
    window_named Form1 >/dev/null
    wmctrl -c Form1
    expect_exit $pid 0
    expect_journal "write 0x378 128" "write 0x37a 0" "read 0x378 128" "write 0x378 128" \
        "write 0x37a 2"
    ;;
quit-at-start-up-box)
    # The media player's Quit while the first start's box waits ends the panel, box and all,
    # before its window ever shows.
    printf 'write 0x378 128\n' >"$journal"
    "$fm" 2>stderr &
    pid=$!
    window_named FM >/dev/null
    wait_for_player fm
    mpris_call org.mpris.MediaPlayer2.fm Quit
    expect_exit $pid 0
    expect_journal "write 0x378 128" "write 0x37a 0" "read 0x378 128" "write 0x378 128" \
        "write 0x37a 2"
    ;;
signal-*)
    # A logout's SIGTERM, a terminal's SIGINT or SIGHUP: the radio goes off once, and the exit
    # status names the signal as a shell expects. The panel switches off itself: with its keeper
    # stopped, the off byte is there before the keeper could have written it, had the signal's
    # default action killed the panel.
    signal=${scenario#signal-}
    printf 'write 0x378 128\n' >"$journal"
    presets 0 0 0 0 0 0 0 0 0 >data.ctf
    "$fm" 2>stderr &
    pid=$!
    window_named Form1 >/dev/null
    keeper=$(keeper_of $pid)
    kill -STOP "$keeper"
    kill "-$signal" $pid
    wait_for_line "write 0x37a 2"
    kill -CONT "$keeper"
    expect_exit $pid $((128 + $(kill -l "$signal")))
    wait_for_no_keeper
    expect_journal "write 0x378 128" "write 0x37a 0" "read 0x378 128" "write 0x378 128" \
        "read 0x37a 0" "write 0x37a 2"
    ;;
crash-*)
    # Killed or crashed, the panel leaves its keeper to switch the radio off, once; the status is
    # the signal's, as a shell shows it.
    signal=${scenario#crash-}
    start_panel
    kill "-$signal" $pid
    expect_exit $pid $((128 + $(kill -l "$signal")))
    wait_for_no_keeper
    expect_journal "$(started_journal "write 0x37a 2")"
    ;;
kill-at-random)
    # SIGKILL at twenty moments: inside start-up, and while key presses on presets queued on the
    # window are being handled. Whatever the moment, the off byte ends the journal, once.
    presets 10 20 30 40 50 60 70 80 90 >data.ctf
    for round in $(seq 20); do
        printf 'write 0x378 128\n' >"$journal"
        "$fm" 2>stderr &
        pid=$!
        if [ $((round % 2)) = 1 ]; then
            # Past the seed and the switch-on, up to the end of start-up's five lines.
            wait_for_lines_at_once $((RANDOM % 4 + 2))
        else
            window=$(window_named Form1)
            keys=$(printf '%s ' $(shuf -i 1-9 -n $((RANDOM % 5 + 1)) -r))
            # shellcheck disable=SC2086
            xdotool windowactivate --sync "$window" key --delay 0 $keys
            wait_for_lines_at_once $((5 + RANDOM % 2))
        fi
        kill -KILL $pid
        expect_exit $pid 137
        wait_for_no_keeper
        expect_switched_off_once
    done
    ;;
keeper-missing | keeper-not-executable)
    # A program whose keeper is not beside it, or may not be run, is refused naming the keeper
    # before the port is opened: no journal appears.
    keeper_folder=$(realpath --relative-to="$(dirname "$fm")" "$(dirname "$3")")
    mkdir -p "$work/bin/$keeper_folder"
    cp "$fm" "$work/bin/fmpanel"
    keeper=$(realpath -m "$work/bin/$keeper_folder/fm-keeper")
    if [ "$scenario" = keeper-not-executable ]; then
        cp "$3" "$keeper"
        chmod a-x "$keeper"
    fi
    "$work/bin/fmpanel" 2>stderr &
    pid=$!
    answer_box
    expect_exit $pid 1
    reason="No such file or directory"
    [ "$scenario" = keeper-missing ] || reason="Permission denied"
    grep -qxF "FM: The keeper $keeper cannot be run: $reason." stderr || fail "stderr: $(cat stderr)"
    [ ! -e "$journal" ] || fail "the port was opened: $(cat "$journal")"
    ;;
keeper-silent)
    # A keeper that ends without saying that it holds the port, as one killed at once would: the
    # panel ends with status 1 before it switches the radio on, which nobody could switch off.
    keeper_folder=$(realpath --relative-to="$(dirname "$fm")" "$(dirname "$3")")
    mkdir -p "$work/bin/$keeper_folder"
    cp "$fm" "$work/bin/fmpanel"
    cp "$(type -P true)" "$work/bin/$keeper_folder/fm-keeper"
    printf 'write 0x378 128\n' >"$journal"
    "$work/bin/fmpanel" 2>stderr &
    pid=$!
    answer_box
    expect_exit $pid 1
    grep -qxF "FM: The keeper ended before it held the port." stderr || fail "stderr: $(cat stderr)"
    expect_journal "write 0x378 128"
    ;;
keeper-holds-port)
    # A start that finds the port held by the keeper of a panel gone waits for it, and then runs;
    # the keeper is held up here by a stop.
    start_panel
    keeper=$(keeper_of $pid)
    kill -STOP "$keeper"
    kill -KILL $pid
    expect_exit $pid 137
    "$fm" 2>stderr.second &
    second=$!
    # Waiting: it holds the lock file open, and sleeps between its tries.
    for _ in $(seq 200); do
        [ "$(find "/proc/$second/fd" -lname "$journal.lock" 2>/dev/null)" ] &&
            grep -q nanosleep "/proc/$second/wchan" && break
        sleep 0.05
    done
    kill -CONT "$keeper"
    window_named Form1 >/dev/null
    no_window_named FM || fail "the second panel showed a box: $(cat stderr.second)"
    wmctrl -c Form1
    expect_exit $second 0
    wait_for_no_keeper
    expect_journal "$(started_journal "write 0x37a 2" "write 0x37a 0" "read 0x378 128" \
        "write 0x378 128" "read 0x37a 0" "write 0x37a 2")"
    ;;
group-signal)
    # The keeper lives in a session of its own: a signal to the panel's process group, as a
    # terminal's Ctrl-C sends one, ends the panel alone, which switches the radio off itself.
    printf 'write 0x378 128\n' >"$journal"
    presets 0 0 0 0 0 0 0 0 0 >data.ctf
    setsid "$fm" 2>stderr &
    pid=$!
    window_named Form1 >/dev/null
    keeper=$(keeper_of $pid)
    [ "$(ps -o sid= -p "$keeper" | tr -d ' ')" = "$keeper" ] && [ "$(ps -o sid= -p $pid | tr -d ' ')" = $pid ] ||
        fail "sessions: the panel's $(ps -o sid= -p $pid), the keeper's $(ps -o sid= -p "$keeper")"
    kill -TERM -- -$pid
    expect_exit $pid 143
    wait_for_no_keeper
    expect_journal "$(started_journal "write 0x37a 2")"
    ;;
x-server-gone)
    # An X server of the scenario's own, to take away under the panel; xvfb-run's own must
    # outlive the script.
    exec 3< <(Xvfb -displayfd 4 -nolisten tcp 4>&1 2>/dev/null & echo "pid $!")
    read -r _ xpid <&3
    read -r display <&3
    printf 'write 0x378 128\n' >"$journal"
    presets 0 0 0 0 0 0 0 0 0 >data.ctf
    DISPLAY=":$display" "$fm" 2>stderr &
    pid=$!
    wait_for_line "read 0x37a 0"
    kill "$xpid"
    expect_exit $pid 1
    expect_journal "write 0x378 128" "write 0x37a 0" "read 0x378 128" "write 0x378 128" \
        "read 0x37a 0" "write 0x37a 2"
    ;;
closed-standard-error)
    # Standard error is a pipe nobody reads any more: the start-up message must not kill the
    # panel with the radio on.
    printf 'write 0x378 128\n' >"$journal"
    # Python ignores SIGPIPE itself, and the panel would inherit that.
    /usr/bin/python3 -c 'import os, signal, sys
signal.signal(signal.SIGPIPE, signal.SIG_DFL)
r, w = os.pipe()
os.close(r)
os.dup2(w, 2)
os.execv(sys.argv[1], sys.argv[1:])' "$fm" &
    pid=$!
    answer_box
    window_named Form1 >/dev/null
    wmctrl -c Form1
    expect_exit $pid 0
    expect_journal "write 0x378 128" "write 0x37a 0" "read 0x378 128" "write 0x378 128" "write 0x37a 2"
    ;;
window-destroyed)
    # Another client destroys the window, as xdotool windowclose does with XDestroyWindow: the
    # panel ends as its close ends it.
    start_panel
    xdotool windowclose "$window"
    expect_exit $pid 0
    expect_journal "$(started_journal "write 0x37a 2")"
    ;;
*)
    fail "unknown scenario $scenario"
    ;;
esac
exit_scenario

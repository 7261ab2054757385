#!/usr/bin/env bash
# Drives the built panel in a real X session, as a user would, on the simulated board.
# Usage: end-to-end.sh FM_BINARY SCENARIO; runs inside xvfb-run.
set -euo pipefail
fm=$1
scenario=$2

work=$(mktemp -d)
# Without the system's font cache, as on a fresh machine, openbox takes on no window for well
# over a minute while it builds one; fc-cache builds it first and does nothing once it is there.
fc-cache
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
journal="$work/port.journal"
export FM_PORT="simulated:$journal"

fail() {
    echo "FAIL: $*" >&2
    echo "windows: $(titles | tr '\n' ';')" >&2
    [ ! -s stderr ] || { echo "the panel's standard error:"; cat stderr; } >&2
    exit 1
}

# "ID TITLE" for each window; a window that goes while it is listed can make wmctrl fail.
titles() {
    { wmctrl -l 2>/dev/null || true; } | sed -E 's/^(0x[0-9a-f]+) +[-0-9]+ +[^ ]+ /\1 /'
}

for _ in $(seq 200); do
    wmctrl -m >/dev/null 2>&1 && break
    sleep 0.05
done
wmctrl -m >/dev/null 2>&1 || fail "the window manager did not start"

# Waits for a window with exactly this title, and prints its id; the bound leaves room for a
# machine that is busy with other tests.
window_named() {
    for _ in $(seq 1200); do
        local id
        id=$(titles | awk -v title="$1" 'substr($0, index($0, " ") + 1) == title { print $1; exit }')
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.05
    done
    fail "no window '$1' appeared within a minute"
}

no_window_named() {
    ! titles | cut -d' ' -f2- | grep -qx "$1"
}

# Fails unless process $1 ends within ten seconds with exit status $2.
expect_exit() {
    for _ in $(seq 200); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$1" 2>/dev/null && fail "the panel did not end"
    local status=0
    wait "$1" || status=$?
    [ "$status" = "$2" ] || fail "exit status was $status, not $2"
}

wait_for_line() {
    for _ in $(seq 200); do
        grep -qx "$1" "$journal" && return 0
        sleep 0.05
    done
    fail "the journal never showed '$1'"
}

expect_journal() {
    local expected
    expected=$(printf '%s\n' "$@")
    [ "$(cat "$journal")" = "$expected" ] || fail "journal is:
$(cat "$journal")
expected:
$expected"
}

answer_box() {
    local box
    box=$(window_named FM)
    xdotool windowactivate --sync "$box" key Return
}

presets() { printf '%s\r\n' "$@"; }

case "$scenario" in
close)
    printf 'write 0x378 128\n' >"$journal"
    presets 1 2 3 4 5 6 7 8 9 >data.ctf
    "$fm" 2>stderr &
    pid=$!
    window_named Form1 >/dev/null
    wmctrl -c Form1
    expect_exit $pid 0
    expect_journal "write 0x378 128" "write 0x37a 0" "read 0x378 128" "write 0x378 128" \
        "read 0x37a 0" "write 0x37a 2"
    ;;
missing-presets)
    printf 'write 0x378 128\n' >"$journal"
    "$fm" 2>stderr &
    pid=$!
    window_named FM >/dev/null
    no_window_named Form1 || fail "the window opened before the error was answered"
    answer_box
    window_named Form1 >/dev/null
    grep -qx 'FM: File not found.' stderr || fail "stderr lacks the message: $(cat stderr)"
    wmctrl -c Form1
    expect_exit $pid 0
    expect_journal "write 0x378 128" "write 0x37a 0" "read 0x378 128" "write 0x378 128" "write 0x37a 2"
    [ ! -e data.ctf ] || fail "data.ctf was created at start-up"
    ;;
second-panel)
    presets 0 0 0 0 0 0 0 0 0 >data.ctf
    "$fm" 2>stderr &
    first=$!
    window_named Form1 >/dev/null
    before=$(cat "$journal")
    "$fm" 2>stderr.second &
    second=$!
    answer_box
    expect_exit $second 1
    grep -qx "FM: The port is in use by another panel ($journal)" stderr.second ||
        fail "stderr of the second panel: $(cat stderr.second)"
    [ "$(cat "$journal")" = "$before" ] || fail "the second panel touched the journal"
    wmctrl -c Form1
    expect_exit $first 0
    ;;
bad-setting)
    FM_PORT=lpt1 "$fm" 2>stderr &
    pid=$!
    answer_box
    expect_exit $pid 2
    grep -q "FM_PORT='lpt1' names no port" stderr || fail "stderr: $(cat stderr)"
    [ ! -e "$journal" ] || fail "a port was touched"
    ;;
bad-setting-file)
    unset FM_PORT
    export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
    mkdir -p config/fm
    printf '[General]\nport=lpt1\n' >config/fm/fm.conf
    "$fm" 2>stderr &
    pid=$!
    answer_box
    expect_exit $pid 2
    grep -q "port='lpt1' in $work/config/fm/fm.conf names no port" stderr || fail "stderr: $(cat stderr)"
    [ ! -e state ] || fail "a port was touched"
    ;;
missing-device)
    # The option outweighs FM_PORT, which names the simulated board: no journal may appear.
    export XDG_STATE_HOME="$work/state" HOME="$work/home"
    "$fm" --port "$work/parport9" 2>stderr &
    pid=$!
    answer_box
    expect_exit $pid 1
    grep -qx "FM: $work/parport9: No such file or directory." stderr || fail "stderr: $(cat stderr)"
    journals=$(find "$work" -name '*.journal')
    [ -z "$journals" ] || fail "a journal was written: $journals"
    ;;
durys)
    printf 'write 0x378 128\n' >"$journal"
    presets 0 0 '$2A' 0 0 0 0 0 0 >data.ctf
    "$fm" 2>stderr &
    pid=$!
    window=$(window_named Form1)
    # "3" recalls station 42 and saves; then "Durys", the menu's last item.
    xdotool mousemove --window "$window" --sync 60 12 click 1
    wait_for_line "write 0x378 42"
    menus=$(xdotool search --onlyvisible --class '^FM$' | wc -l)
    xdotool mousemove --window "$window" --sync 5 5 click 3
    for _ in $(seq 200); do
        [ "$(xdotool search --onlyvisible --class '^FM$' | wc -l)" -gt "$menus" ] && break
        sleep 0.05
    done
    xdotool key Up Return
    expect_exit $pid 0
    expect_journal "write 0x378 128" "write 0x37a 0" "read 0x378 128" "write 0x378 128" \
        "read 0x37a 0" "write 0x378 42" "write 0x37a 2"
    [ "$(cat data.ctf)" = "$(presets 0 0 42 0 0 0 0 0 0)" ] || fail "data.ctf changed"
    ;;
*)
    fail "unknown scenario $scenario"
    ;;
esac
echo "PASS: $scenario"

#!/usr/bin/env bash
# Drives the built panel in a real X session, as a user would, on the simulated board.
# Usage: end-to-end.sh FM_BINARY SCENARIO; runs inside xvfb-run.
set -euo pipefail
fm=$1
scenario=$2
here=$(cd "$(dirname "$0")" && pwd)

# Each scenario runs on a session bus of its own or on none, never on the bus of the desktop the
# tests were started from. Run as root, dbus-daemon warns on every start that it may not raise
# its file limit; that line says nothing about the scenario.
case "$scenario" in
mpris-* | raise | second-launch | quit | accessibility | flood-while-box | quit-while-box | \
    deep-queue-* | actions-on-panel | views-* | wayland-activation)
    [ -n "${FM_OWN_BUS:-}" ] || exec env FM_OWN_BUS=1 dbus-run-session -- "$0" "$@" 2> >(
        grep -v 'Failed to set fd limit' >&2)
    ;;
*)
    export DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/fm-test-bus"
    ;;
esac

# A crash keeps its own status: the sanitizers of a test build would catch these signals and exit
# with a status of theirs.
case "$scenario" in
crash-* | kill-at-random)
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0"
    ;;
esac

# Ends a scenario that this machine cannot give what it needs (root, a namespace, another user):
# skipped, with one line that says what is missing, unless FM_REQUIRE_MACHINE says that every
# scenario must run here, as CI does.
machine_lacks() {
    if [ -n "${FM_REQUIRE_MACHINE:-}" ]; then
        echo "FAIL: $1" >&2
        exit 1
    fi
    echo "SKIPPED: $1"
    exit 77
}

# The scenarios that fill up a disk mount one, and the one of a machine without a parallel port
# hides the system's list of ports, in a mount namespace of their own: a container may refuse
# one even to root.
if [[ "$scenario" == full-disk-at-* || "$scenario" == fallback-notice ]] &&
    [ -z "${FM_OWN_MOUNTS:-}" ]; then
    [ "$(id -u)" -eq 0 ] || machine_lacks "mounting needs root"
    unshare --mount true 2>/dev/null || machine_lacks "no mount namespace can be made here"
    FM_OWN_MOUNTS=1 exec unshare --mount --propagation private "$(realpath "$0")" "$@"
fi

work=$(mktemp -d)
# Without the system's font cache, as on a fresh machine, openbox takes on no window for well
# over a minute while it builds one; fc-cache builds it first and does nothing once it is there.
fc-cache
# The views are proven under the window managers of the desktops in use; the rest under openbox.
case "$scenario" in
views-xfwm4) window_manager=(xfwm4 --compositor=off) ;;
views-kwin) window_manager=(kwin_x11) ;;
views-mutter) window_manager=(mutter --x11 --sm-disable) ;;
*) window_manager=(openbox) ;;
esac
"${window_manager[@]}" >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
journal="$work/port.journal"
export FM_PORT="simulated:$journal"
# Frequencies are written as the user's locale writes numbers: the scenarios expect a point.
export LC_ALL=C.UTF-8

# Ends a scenario that has passed before the end of its case.
exit_scenario() {
    echo "PASS: $scenario"
    exit 0
}

# Runs the command given every 0.05 s until it succeeds, $1 times at the most: the bounds leave
# room for a machine that is busy with other tests. Fails when the command never succeeded.
eventually() {
    local tries=$1
    shift
    for _ in $(seq "$tries"); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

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

# A minute, as for the first window: a machine busy with other tests starts openbox slowly.
eventually 1200 wmctrl -m >/dev/null 2>&1 || fail "the window manager did not start within a minute"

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

ended() {
    ! kill -0 "$1" 2>/dev/null
}

# Fails unless process $1 ends within ten seconds with exit status $2.
expect_exit() {
    eventually 200 ended "$1" || fail "the panel did not end"
    local status=0
    wait "$1" || status=$?
    [ "$status" = "$2" ] || fail "exit status was $status, not $2"
}

# Waits for a line in the journal, or in file $2.
wait_for_line() {
    local file=${2:-$journal}
    eventually 200 grep -qx "$1" "$file" || fail "$file never showed '$1': $(cat "$file")"
}

journal_is() {
    [ "$(cat "$journal")" = "$(printf '%s\n' "$@")" ]
}

expect_journal() {
    local expected
    expected=$(printf '%s\n' "$@")
    journal_is "$@" || fail "journal is:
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

# The journal after start-up from "write 0x378 128", followed by the lines given.
started_journal() {
    printf '%s\n' "write 0x378 128" "write 0x37a 0" "read 0x378 128" "write 0x378 128" \
        "read 0x37a 0" "$@"
}

# Waits until the journal holds exactly the lines given.
wait_for_journal() {
    eventually 200 journal_is "$@" || expect_journal "$@"
}

# Waits until playerctl lists the player $1.
wait_for_player() {
    eventually 1200 lists_player "$1" ||
        fail "playerctl never listed $1; it lists: $(playerctl -l 2>&1 | tr '\n' ' ')"
}

lists_player() {
    playerctl -l 2>/dev/null | grep -qx "$1"
}

# Waits until `playerctl ARGS...` (all but the last argument) prints the last argument.
wait_for_playerctl() {
    local expected=${*: -1}
    local got=""
    for _ in $(seq 200); do
        got=$(playerctl "${@:1:$#-1}" 2>&1) || true
        [ "$got" = "$expected" ] && return 0
        sleep 0.05
    done
    fail "playerctl ${*:1:$#-1} said '$got', not '$expected'"
}

minimised() {
    xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN
}

minimise() {
    xdotool windowminimize "$1"
    eventually 200 minimised "$1" || fail "the window manager never minimised the panel"
}

# Waits until the window manager shows window $1 un-minimised and active.
wait_for_front() {
    eventually 200 in_front "$1" ||
        fail "the panel did not come to the front: $(xprop -id "$1" _NET_WM_STATE)"
}

in_front() {
    ! minimised "$1" && active "$1"
}

# Whether window $1 is the active one.
active() {
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$(printf '%d' "$1")" ]
}

# A property of the player as the bus reads it now.
player_property() {
    dbus-send --session --print-reply=literal --dest=org.mpris.MediaPlayer2.fm /org/mpris/MediaPlayer2 \
        org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player "string:$1" |
        awk '{ print $NF }'
}

wait_for_property() {
    eventually 200 property_is "$1" "$2" ||
        fail "the player's $1 stayed $(player_property "$1"), not $2"
}

property_is() {
    [ "$(player_property "$1")" = "$2" ]
}

mpris_call() {
    dbus-send --session --print-reply --dest="$1" /org/mpris/MediaPlayer2 "org.mpris.MediaPlayer2.$2" \
        >/dev/null || fail "$2 on $1 failed"
}

# Starts the panel with the environment changes given (as env takes them), answers the box it
# shows and expects exit status $1 and the message $2 on standard error.
expect_refusal() {
    local status=$1 message=$2
    shift 2
    env "$@" "$fm" 2>stderr &
    local refused=$!
    answer_box
    expect_exit $refused "$status"
    grep -qxF "FM: $message" stderr || fail "stderr: $(cat stderr)"
}

# The keepers of this scenario's panels that are still there: the processes named fm-keeper that
# work in its folder (a zombie has no working folder left).
keepers() {
    local process
    for process in $(pgrep -x fm-keeper); do
        [ "$(readlink "/proc/$process/cwd" 2>/dev/null)" != "$work" ] || echo "$process"
    done
}

wait_for_no_keeper() {
    eventually 200 no_keeper || fail "a keeper is left: $(keepers)"
}

no_keeper() {
    [ -z "$(keepers)" ]
}

# The keeper of panel $1, once it has one.
keeper_of() {
    for _ in $(seq 1200); do
        local keeper
        keeper=$(pgrep -P "$1" -x fm-keeper) && { echo "$keeper"; return 0; }
        sleep 0.05
    done
    fail "panel $1 has no keeper"
}

# Fails unless the journal ends with the off byte and holds it once.
expect_switched_off_once() {
    [ "$(tail -n 1 "$journal")" = "write 0x37a 2" ] && [ "$(grep -cx 'write 0x37a 2' "$journal")" = 1 ] ||
        fail "the off byte is not the journal's last line, once:
$(cat "$journal")"
}

# Waits, without a pause, until the journal holds $1 lines: the moment falls inside start-up.
wait_for_lines_at_once() {
    local lines
    for _ in $(seq 1000000); do
        mapfile -t lines <"$journal"
        [ "${#lines[@]}" -ge "$1" ] && return 0
    done
    fail "the journal never reached $1 lines: $(cat "$journal")"
}

# Starts a panel on the journal seeded with "write 0x378 128" and the presets 10 to 90, and
# waits for its window; sets $pid and $window.
start_panel() {
    printf 'write 0x378 128\n' >"$journal"
    presets 10 20 30 40 50 60 70 80 90 >data.ctf
    "$fm" 2>stderr &
    pid=$!
    window=$(window_named Form1)
}

# The panel's menu, once it shows beside window $1: its id.
open_menu() {
    for _ in $(seq 200); do
        local menu
        menu=$(xdotool search --onlyvisible --class '^FM$' | grep -vx "$(printf '%d' "$1")" |
            head -n 1) || true
        [ -n "$menu" ] && { echo "$menu"; return 0; }
        sleep 0.05
    done
    fail "the menu did not open"
}

# Waits until no menu of the panel's shows beside window $1.
wait_for_menu_closed() {
    eventually 200 no_menu_beside "$1" || fail "the menu stayed open"
}

no_menu_beside() {
    [ -z "$(xdotool search --onlyvisible --class '^FM$' | grep -vx "$(printf '%d' "$1")")" ]
}

# Opens the menu with a right click on window $1 and presses the keys given in it. Each click
# lands away from the one before, which Qt would take with it for a double click.
clicks=0
choose_from_menu() {
    local window=$1
    shift
    xdotool mousemove --window "$window" $((5 + 60 * (clicks++ % 4))) 5 click 3
    open_menu "$window" >/dev/null
    xdotool key "$@"
}

# Chooses "Durys", the last item of the menu that a right click on window $1 opens.
choose_durys() {
    choose_from_menu "$1" Up Return
}

# "X Y" of window $1's top-left corner on the screen, inside the window manager's frame.
window_corner() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        END { print x, y }'
}

# "WIDTH HEIGHT" of window $1 inside the window manager's frame.
window_size() {
    xwininfo -id "$1" | awk '/^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { print w, h }'
}

# "X Y" of the top-left corner of window $1's frame: the window's less the frame's extents.
frame_corner() {
    local left top
    read -r left _ top _ < <(xprop -id "$1" -notype _NET_FRAME_EXTENTS |
        sed -n 's/^_NET_FRAME_EXTENTS = //p' | tr -d ',')
    read -r x y < <(window_corner "$1")
    echo "$((x - ${left:-0})) $((y - ${top:-0}))"
}

# Whether the window manager keeps window $1 above the others.
above() {
    xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE
}

viewable() {
    xwininfo -id "$1" | grep -q 'Map State: IsViewable'
}

# Waits until window $1 shows as a view: WIDTHxHEIGHT ($2), above the others or not ($3 yes or
# no; any, where the window manager keeps no window on top), its frame's corner at "X Y" ($4).
wait_for_view() {
    local onTop
    for _ in $(seq 200); do
        onTop=no
        above "$1" && onTop=yes
        [ "$3" != any ] || onTop=any
        viewable "$1" && [ "$(window_size "$1" | tr ' ' x)" = "$2" ] && [ "$onTop" = "$3" ] &&
            [ "$(frame_corner "$1")" = "$4" ] && return 0
        sleep 0.05
    done
    fail "the view is $(window_size "$1" | tr ' ' x), above: $onTop, its frame at" \
        "$(frame_corner "$1"); not $2, above: $3, at $4"
}

# Starts a weston of the scenario's own on the backend $1 (headless, or x11, in a window on the
# X server, whose input it takes) with the options given, and points WAYLAND_DISPLAY at it.
# Mesa's EGL, which Qt's Wayland plugin starts, leaves leaks that only the whole stack names
# (tests/lsan.supp).
start_weston() {
    local backend=$1
    shift
    export XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY=fm-wayland
    export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}fast_unwind_on_malloc=0"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    weston --backend="$backend-backend.so" --socket="$WAYLAND_DISPLAY" --idle-time=0 "$@" \
        >weston.log 2>&1 &
    weston=$!
    trap 'kill $weston $wm 2>/dev/null; rm -rf "$work"' EXIT
    eventually 1200 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ||
        fail "weston did not start: $(cat weston.log)"
}

# Starts weston with XWayland on the backend $1 and points DISPLAY at XWayland.
start_xwayland() {
    start_weston "$1" --xwayland
    eventually 1200 grep -q 'xserver listening on display' weston.log || true
    DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' weston.log)
    [ -n "$DISPLAY" ] || fail "weston started no XWayland: $(cat weston.log)"
}

# Starts a headless sway of the scenario's own, on the renderer that needs no GPU: a compositor
# that gives a window the focus when its client shows an activation token of the compositor's,
# and never else. Points WAYLAND_DISPLAY and SWAYSOCK at it, and takes away any token of the
# desktop the tests were started from. sway refuses to run as root: where the scenario is root,
# sway runs as nobody, whom every Debian system has, with a runtime folder that nobody owns; a
# user namespace would do as well, but the kernel grants none in a chroot. Its debug log says
# when it turns an activation down.
start_sway() {
    unset XDG_ACTIVATION_TOKEN
    export XDG_RUNTIME_DIR="$work/runtime"
    export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}fast_unwind_on_malloc=0"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    local config="$XDG_RUNTIME_DIR/sway.config"
    printf '%s\n' "xwayland disable" "focus_on_window_activation focus" >"$config"
    local unprivileged=()
    if [ "$(id -u)" = 0 ]; then
        local group
        group=$(id -g nobody 2>/dev/null) || machine_lacks "sway refuses root, and there is no user nobody"
        unprivileged=(setpriv --reuid=nobody --regid="$group" --clear-groups env HOME="$XDG_RUNTIME_DIR")
        "${unprivileged[@]}" true 2>/dev/null || machine_lacks "root cannot become nobody here"
        # nobody passes through the scenario's folder to the runtime folder, and sees no more.
        chmod 711 "$work"
        chown -R nobody:"$group" "$XDG_RUNTIME_DIR"
    fi
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        "${unprivileged[@]}" sway --debug --config "$config" >sway.log 2>&1 &
    sway=$!
    trap 'kill $sway $wm 2>/dev/null; rm -rf "$work"' EXIT
    # The Wayland socket is there before the IPC socket, which answers once sway runs.
    for _ in $(seq 1200); do
        SWAYSOCK=$(compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*.sock") && export SWAYSOCK &&
            swaymsg -t get_version >/dev/null 2>&1 && break
        sleep 0.05
    done
    swaymsg -t get_version >/dev/null 2>&1 || fail "sway did not start: $(cat sway.log)"
    WAYLAND_DISPLAY=$(basename "$(compgen -G "$XDG_RUNTIME_DIR/wayland-*[0-9]")")
    export WAYLAND_DISPLAY
}

sway_focus_is() {
    [ "$(sway_focus)" = "$1" ]
}

# "PID TITLE" of the window that has sway's focus.
sway_focus() {
    swaymsg -t get_tree | jq -r '.. | select(.focused? == true) | "\(.pid) \(.name)"'
}

wait_for_sway_focus() {
    eventually 200 sway_focus_is "$1" || fail "sway's focus is on '$(sway_focus)', not '$1'"
}

# Waits for a window shown with exactly this title, also under a window manager that lists no
# windows (weston's), and prints its id.
shown_window_named() {
    for _ in $(seq 1200); do
        local id
        id=$(xdotool search --onlyvisible --name "^$1\$" | head -n 1) || true
        [ -n "$id" ] && { printf '0x%08x\n' "$id"; return 0; }
        sleep 0.05
    done
    fail "no window '$1' showed within a minute"
}

size_is() {
    [ "$(window_size "$1" | tr ' ' x)" = "$2" ]
}

# Waits until window $1 is WIDTHxHEIGHT ($2).
wait_for_size() {
    eventually 200 size_is "$1" "$2" || fail "the window is $(window_size "$1" | tr ' ' x), not $2"
}

# Starts a panel whose journal lives on a small disk of the scenario's own, and fills the disk
# once the panel runs, so that the switch-off cannot be journaled; sets $pid and $window.
start_panel_on_full_disk() {
    mkdir disk
    mount -t tmpfs -o size=64k tmpfs disk
    journal="$work/disk/port.journal"
    export FM_PORT="simulated:$journal"
# Frequencies are written as the user's locale writes numbers: the scenarios expect a point.
export LC_ALL=C.UTF-8
    # Sized so that start-up's four lines end it on a page boundary: the disk's last free page
    # then cannot take the switch-off.
    { for _ in $(seq 241); do echo "write 0x378 128"; done
      for _ in $(seq 14); do echo "read 0x37a 0"; done; } >"$journal"
    presets 0 0 0 0 0 0 0 0 0 >data.ctf
    "$fm" 2>stderr &
    pid=$!
    window=$(window_named Form1)
    [ "$(stat -c %s "$journal")" = 4096 ] || fail "the journal is not one page: $(stat -c %s "$journal")"
    dd if=/dev/zero of=disk/filler bs=4k 2>/dev/null || true
}

# Answers the box that panel $1 shows, if it shows one before it ends.
answer_box_if_any() {
    for _ in $(seq 1200); do
        kill -0 "$1" 2>/dev/null || return 0
        no_window_named FM || { answer_box; return 0; }
        sleep 0.05
    done
}

# Fails unless the panel said that the switch-off failed, and the journal kept its last line.
expect_switch_off_failed() {
    expect_switch_off_failed_so_far
    umount disk
}

expect_switch_off_failed_so_far() {
    grep -qx "FM: $journal: No space left on device." stderr || fail "stderr: $(cat stderr)"
    [ "$(tail -n 1 "$journal")" = "read 0x37a 0" ] || fail "journal: $(cat "$journal")"
}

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
    grep -qx "FM: The port is in use by another panel ($journal, process $first)" stderr.second ||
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
planted-files)
    # What another user or a mistake leaves beside the journal, or in the settings file's place.
    printf 'alias ll="ls -l"\n' >bashrc
    ln -s "$work/bashrc" "$journal.lock"
    expect_refusal 1 \
        "$journal.lock: a symbolic link; the lock file must be a regular file of your own."
    [ "$(cat bashrc)" = 'alias ll="ls -l"' ] || fail "the lock file's link target changed: $(cat bashrc)"
    [ ! -e "$journal" ] || fail "a journal was made beside a planted lock file"
    rm "$journal.lock"

    ln -s "$work/missing.journal" dangling.journal
    expect_refusal 1 "$work/dangling.journal: a symbolic link to a missing file." \
        FM_PORT="simulated:$work/dangling.journal"
    [ ! -e missing.journal ] || fail "a journal was made through a dangling link"

    # The state folder as a link that another user planted in a folder they share with everyone.
    mkdir shared planted
    chmod 1777 shared
    ln -s "$work/planted" shared/fm
    [ "$(id -u)" != 0 ] || chown -h nobody:nogroup shared/fm shared
    expect_refusal 1 "$work/shared/fm: a symbolic link that another user may have made; FM \
writes its state only in a folder of your own there, or through a link of yours in a folder \
that no one else may write." FM_PORT=simulated XDG_STATE_HOME="$work/shared"
    [ -z "$(ls -A planted)" ] || fail "written through a planted folder link: $(ls -A planted)"

    # Other names of a running panel's journal: the second panel of today, without a bus.
    start_panel
    first=$pid
    before=$(cat "$journal")
    mkdir elsewhere
    ln "$journal" elsewhere/port.journal
    ln -s "$journal" link.journal
    for other in "$work/elsewhere/port.journal" "$work/link.journal"; do
        expect_refusal 1 "The port is in use by another panel ($other, process $first)" \
            FM_PORT="simulated:$other"
    done
    [ "$(cat "$journal")" = "$before" ] || fail "a second panel touched the journal"
    wmctrl -c Form1
    expect_exit $first 0

    mkdir -p config/fm
    settings="$work/config/fm/fm.conf"
    mkfifo "$settings"
    expect_refusal 2 "$settings is not a regular file." -u FM_PORT XDG_CONFIG_HOME="$work/config"
    rm "$settings"
    { echo "port=simulated:$journal"; head -c 1048576 /dev/zero | tr '\0' ';'; } >"$settings"
    expect_refusal 2 "$settings is larger than 1 MiB, too large for a settings file." \
        -u FM_PORT XDG_CONFIG_HOME="$work/config"
    # The stations' settings, refused as the port's are, before the port is touched.
    before=$(cat "$journal")
    printf '[Stations]\n10=Ten\n' >"$settings"
    expect_refusal 2 "Stations/10 in $settings names no preset: the keys are 1 to 9." \
        XDG_CONFIG_HOME="$work/config"
    printf '[Scale]\nfirst=108.4\nlast=98.7\n' >"$settings"
    expect_refusal 2 "Scale/first in $settings must lie below Scale/last." \
        XDG_CONFIG_HOME="$work/config"
    [ "$(cat "$journal")" = "$before" ] || fail "a refused setting touched the journal"
    ;;
fallback-notice)
    # A machine without a parallel port, to the panel's eyes: the notice is told in a box that
    # the user need not fear, and names the user in the command that lets them reach a port.
    mount -t tmpfs tmpfs /proc/sys/dev
    [ ! -d /sys/bus/pnp/devices ] || mount -t tmpfs tmpfs /sys/bus/pnp/devices
    export XDG_STATE_HOME="$work/state" FM_PORT=
    presets 0 0 0 0 0 0 0 0 0 >data.ctf
    "$fm" 2>stderr &
    pid=$!
    answer_box
    window_named Form1 >/dev/null
    notice=$(grep '^FM: The parallel port at 0x378 cannot be reached' stderr) ||
        fail "no notice on standard error"
    [[ "$notice" == *" (journal $work/state/fm/port.journal). "* ]] || fail "notice: $notice"
    [[ "$notice" == *", join the lp group (sudo adduser $(id -un) lp) and log in again." ]] ||
        fail "notice: $notice"
    wait_for_line "read 0x37a 0" "$work/state/fm/port.journal"
    wmctrl -c Form1
    expect_exit $pid 0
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
    choose_durys "$window"
    expect_exit $pid 0
    expect_journal "write 0x378 128" "write 0x37a 0" "read 0x378 128" "write 0x378 128" \
        "read 0x37a 0" "write 0x378 42" "write 0x37a 2"
    [ "$(cat data.ctf)" = "$(presets 0 0 42 0 0 0 0 0 0)" ] || fail "data.ctf changed"
    ;;
icon)
    presets 0 0 0 0 0 0 0 0 0 >data.ctf
    "$fm" 2>stderr &
    pid=$!
    window=$(window_named Form1)
    # _NET_WM_ICON, which task bars and Alt-Tab show, holds one image after another: width,
    # height, then the pixels as ARGB, row by row. openbox gives a window that has none an icon
    # of its own, so the largest image must show fmpanel.svg's colours: the case's and the scale's.
    values=$(xprop -id "$window" -notype -f _NET_WM_ICON 32c _NET_WM_ICON)
    [[ "$values" == "_NET_WM_ICON = "* ]] || fail "the window has no icon: $values"
    read -r width height body face < <(sed 's/^[^=]*= //' <<<"$values" | tr ',' '\n' | awk '
        { value[NR] = $1 + 0 }
        END {
            i = 1; best = 0
            while (i + 1 <= NR) {
                w = value[i]; h = value[i + 1]; first = i + 2; i = first + w * h
                if (w < 1 || h < 1 || i - 1 > NR) { print 0, 0, 0, 0; exit }
                if (w * h <= best) continue
                best = w * h; width = w; height = h; body = 0; face = 0
                for (p = first; p < i; p++) {
                    body += value[p] == 4283060055  # #4a4f57, opaque
                    face += value[p] == 4293453008  # #e8e4d0, opaque
                }
            }
            print width + 0, height + 0, body + 0, face + 0
        }')
    [ "$width" -ge 32 ] && [ "$height" -ge 32 ] ||
        fail "the window's largest icon is ${width}x$height"
    [ "$body" -gt 0 ] && [ "$face" -gt 0 ] ||
        fail "the window's ${width}x$height icon is not fmpanel.svg ($body case, $face scale pixels)"
    wmctrl -c Form1
    expect_exit $pid 0
    ;;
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
signal-*)
    # A logout's SIGTERM, a terminal's SIGINT or SIGHUP: the radio goes off once, and the exit
    # status names the signal as a shell expects.
    signal=${scenario#signal-}
    printf 'write 0x378 128\n' >"$journal"
    presets 0 0 0 0 0 0 0 0 0 >data.ctf
    "$fm" 2>stderr &
    pid=$!
    window_named Form1 >/dev/null
    kill "-$signal" $pid
    expect_exit $pid $((128 + $(kill -l "$signal")))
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
session-logout | session-logout-box)
    # The desktop's logout over XSMP, from a session manager on libSM as a desktop's own: a
    # shutdown SaveYourself, then Die once the panel has saved. Qt closes every window on Die, an
    # open error box's too, so the radio goes off once, and the panel ends as asked.
    manager=$3
    printf 'write 0x378 128\n' >"$journal"
    presets 42 0 0 0 0 0 0 0 0 >data.ctf
    # Whatever ICE authority the machine's user has is no part of the scenario.
    export ICEAUTHORITY="$work/ICEauthority"
    "$manager" >manager.out 2>manager.err &
    manager_pid=$!
    trap 'kill $manager_pid $wm 2>/dev/null; rm -rf "$work"' EXIT
    for _ in $(seq 200); do
        [ -s manager.out ] && break
        sleep 0.05
    done
    address=$(head -n 1 manager.out)
    [[ "$address" == local/* ]] || fail "the session manager gave no address: $(cat manager.*)"
    SESSION_MANAGER=$address "$fm" 2>stderr &
    pid=$!
    window=$(window_named Form1)
    wait_for_line registered manager.out
    recalled=()
    if [ "$scenario" = session-logout-box ]; then
        # "1" recalls station 42, and its save fails: the box waits for an answer at logout.
        rm data.ctf && mkdir data.ctf
        xdotool mousemove --window "$window" --sync 12 12 click 1
        window_named FM >/dev/null
        recalled=("write 0x378 42")
    fi
    kill -USR1 $manager_pid
    expect_exit $pid 0
    status=0
    wait $manager_pid || status=$?
    [ "$status" = 0 ] || fail "the session manager ended with $status: $(cat manager.*)"
    [ "$(tail -n +2 manager.out)" = "$(printf '%s\n' registered 'save-yourself sent' \
        'save-yourself-done success' 'die sent' 'connection closed')" ] ||
        fail "the session manager saw: $(cat manager.out)"
    expect_journal "write 0x378 128" "write 0x37a 0" "read 0x378 128" "write 0x378 128" \
        "read 0x37a 0" "${recalled[@]}" "write 0x37a 2"
    ;;
no-bus)
    # As today without a session bus: the second panel's box, and no word about the bus.
    start_panel
    "$fm" 2>stderr.second &
    second=$!
    answer_box
    expect_exit $second 1
    grep -qx "FM: The port is in use by another panel ($journal, process $pid)" stderr.second ||
        fail "stderr of the second panel: $(cat stderr.second)"
    wmctrl -c Form1
    expect_exit $pid 0
    ! grep -i 'bus' stderr stderr.second || fail "a panel spoke of the bus"
    expect_journal "$(started_journal "write 0x37a 2")"
    ;;
mpris-controls)
    start_panel
    wait_for_player fm
    playerctl play-pause
    wait_for_journal "$(started_journal "write 0x37a 2")"
    # Pause and stop leave a radio that is off alone, play one that is on: the next line of
    # the journal comes from the play that switches it on.
    playerctl pause
    playerctl stop
    playerctl play
    playerctl play
    wait_for_journal "$(started_journal "write 0x37a 2" "write 0x37a 0")"
    playerctl pause
    wait_for_journal "$(started_journal "write 0x37a 2" "write 0x37a 0" "write 0x37a 2")"
    playerctl play
    # Before any preset press, next is preset 1 and previous preset 9; both wrap.
    playerctl next
    wait_for_playerctl metadata xesam:title "Preset 1, 107.6 MHz"
    playerctl previous
    wait_for_playerctl metadata xesam:title "Preset 9, 104.8 MHz"
    playerctl next
    wait_for_playerctl metadata xesam:title "Preset 1, 107.6 MHz"
    pressed=("write 0x37a 2" "write 0x37a 0" "write 0x37a 2" "write 0x37a 0" "write 0x378 10"
        "write 0x378 90" "write 0x378 10")
    wait_for_journal "$(started_journal "${pressed[@]}")"
    [ "$(playerctl metadata mpris:trackid)" = "'/invalid/fm/FM/Preset1'" ] ||
        fail "track id: $(playerctl metadata mpris:trackid)"
    # In memory mode the media keys never store: refused, and said so by CanGoNext.
    xdotool windowactivate --sync "$window" key m
    wait_for_property CanGoNext false
    [ "$(player_property CanGoPrevious)" = false ] || fail "CanGoPrevious in memory mode"
    refusal=$(dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.fm \
        /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Player.Next 2>&1) && fail "Next was taken"
    [[ "$refusal" == *org.mpris.MediaPlayer2.fm.Error.MemoryMode* ]] || fail "Next: $refusal"
    ! playerctl next 2>/dev/null || fail "playerctl next was taken in memory mode"
    ! playerctl previous 2>/dev/null || fail "playerctl previous was taken in memory mode"
    # Leaving memory mode saves the table unchanged.
    xdotool windowactivate --sync "$window" key m
    wait_for_property CanGoNext true
    [ "$(cat data.ctf)" = "$(presets 10 20 30 40 50 60 70 80 90)" ] || fail "data.ctf: $(cat data.ctf)"
    wmctrl -c Form1
    expect_exit $pid 0
    expect_journal "$(started_journal "${pressed[@]}" "write 0x37a 2")"
    ;;
mpris-rate-volume)
    # The board has no volume and plays at one rate: a client may set both, which changes
    # nothing but a rate of 0, which pauses.
    start_panel
    wait_for_player fm
    playerctl volume 0.5 || fail "playerctl could not set the volume"
    wait_for_playerctl volume 1.000000
    expect_journal "$(started_journal)"
    dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.fm /org/mpris/MediaPlayer2 \
        org.freedesktop.DBus.Properties.Set string:org.mpris.MediaPlayer2.Player string:Rate \
        variant:double:0 >/dev/null || fail "the rate could not be set"
    wait_for_journal "$(started_journal "write 0x37a 2")"
    wait_for_property PlaybackStatus Stopped
    [ "$(player_property Rate)" = 1 ] || fail "the rate is $(player_property Rate)"
    wmctrl -c Form1
    expect_exit $pid 0
    ;;
mpris-status)
    # A click in the window reaches a client that follows the panel's announcements. The
    # settings file names preset 3 and calibrates the scale.
    export XDG_CONFIG_HOME="$work/config"
    mkdir -p config/fm
    printf '[Scale]\nfirst=98.7\nlast=108.4\n[Stations]\n3=Žinių radijas\n' >config/fm/fm.conf
    start_panel
    wait_for_player fm
    [ "$(playerctl status)" = Playing ] || fail "status at start: $(playerctl status)"
    [ "$(playerctl metadata xesam:title)" = "103.5 MHz" ] ||
        fail "title at start: $(playerctl metadata xesam:title)"
    [ "$(playerctl metadata xesam:artist)" = FM ] ||
        fail "artist: $(playerctl metadata xesam:artist)"
    playerctl --follow status >followed 2>&1 &
    follower=$!
    trap 'kill $wm $follower 2>/dev/null; rm -rf "$work"' EXIT
    for _ in $(seq 200); do
        [ "$(cat followed)" = Playing ] && break
        sleep 0.05
    done
    xdotool mousemove --window "$window" --sync 284 12 click 1
    for _ in $(seq 200); do
        [ "$(cat followed)" = "$(printf 'Playing\nStopped')" ] && break
        sleep 0.05
    done
    [ "$(cat followed)" = "$(printf 'Playing\nStopped')" ] || fail "followed: $(cat followed)"
    wait_for_journal "$(started_journal "write 0x37a 2")"
    # Preset 3 by its key: the title names it, until the slider moves; a store names its preset.
    xdotool windowactivate --sync "$window" key 3
    wait_for_playerctl metadata xesam:title "Žinių radijas, 107.3 MHz"
    wait_for_journal "$(started_journal "write 0x37a 2" "write 0x378 30")"
    xdotool key Tab Right
    wait_for_playerctl metadata xesam:title "107.3 MHz"
    xdotool key m 5
    wait_for_playerctl metadata xesam:title "Preset 5, 107.3 MHz"
    xdotool key m
    wait_for_journal "$(started_journal "write 0x37a 2" "write 0x378 30" "write 0x378 29")"
    wmctrl -c Form1
    expect_exit $pid 0
    ;;
flood-while-box | quit-while-box)
    # Every save fails, data.ctf being a folder: the first Next's recall opens the box, which
    # waits while the bus floods the panel.
    flood=$3
    start_panel
    wait_for_player fm
    rm data.ctf && mkdir data.ctf
    playerctl next &
    failing=$!
    box=$(window_named FM)
    if [ "$scenario" = quit-while-box ]; then
        mpris_call org.mpris.MediaPlayer2.fm Quit
        expect_exit $pid 0
        wait $failing || true
        expect_journal "$(started_journal "write 0x378 10" "write 0x37a 2")"
        exit_scenario
    fi
    "$flood" org.mpris.MediaPlayer2.fm org.mpris.MediaPlayer2.Player Next 2000 --replies >tally ||
        fail "the flood failed"
    [ "$(cat tally)" = "org.mpris.MediaPlayer2.fm.Error.Busy 2000" ] || fail "replies: $(cat tally)"
    [ "$(titles | cut -d' ' -f2- | grep -cx FM)" = 1 ] || fail "more than one box"
    [ "$(player_property PlaybackStatus)" = Playing ] || fail "no property read while the box waits"
    # Raise brings the box that waits to the front, over another program's window.
    xmessage -name other -title other "another program" &
    other=$!
    trap 'kill $wm $other 2>/dev/null; rm -rf "$work"' EXIT
    xdotool windowactivate --sync "$(window_named other)"
    mpris_call org.mpris.MediaPlayer2.fm Raise
    eventually 200 active "$box" || fail "Raise left the box behind"
    kill $other
    answer_box
    wait $failing || true
    kill -0 $pid || fail "the panel died under the flood"
    wmctrl -c Form1
    expect_exit $pid 0
    expect_journal "$(started_journal "write 0x378 10" "write 0x37a 2")"
    ;;
deep-queue-close | deep-queue-TERM)
    # Twenty thousand recalls wait in the panel's queue, each with its save; the end must not
    # wait behind them, and none may reach the port after the switch-off.
    flood=$3
    start_panel
    wait_for_player fm
    "$flood" org.mpris.MediaPlayer2.fm org.mpris.MediaPlayer2.Player Next 20000 || fail "the flood failed"
    if [ "$scenario" = deep-queue-close ]; then
        wmctrl -c Form1
        expect_exit $pid 0
    else
        kill -TERM $pid
        expect_exit $pid 143
    fi
    expect_switched_off_once
    recalls=$(grep -c '^write 0x378' "$journal")
    [ "$recalls" -lt 20000 ] || fail "all $recalls queued recalls ran before the end"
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
mpris-two-panels)
    # Two panels on two journals: the plain name and the instance name reach one each.
    start_panel
    first=$pid
    wait_for_player fm
    mkdir other
    (
        cd other
        printf 'write 0x378 128\n' >port.journal
        presets 1 2 3 4 5 6 7 8 9 >data.ctf
        FM_PORT="simulated:$work/other/port.journal" exec "$fm" 2>stderr
    ) &
    second=$!
    wait_for_player "fm.instance$second"
    [ "$(playerctl -l | sort | tr '\n' ' ')" = "fm fm.instance$second " ] ||
        fail "players: $(playerctl -l | tr '\n' ' ')"
    playerctl -p "fm.instance$second" play-pause
    for _ in $(seq 200); do
        [ "$(tail -n 1 other/port.journal)" = "write 0x37a 2" ] && break
        sleep 0.05
    done
    [ "$(tail -n 1 other/port.journal)" = "write 0x37a 2" ] || fail "the second panel stayed on"
    [ "$(playerctl -p "fm.instance$second" status)" = Stopped ] || fail "second panel's status"
    playerctl -p fm next
    wait_for_journal "$(started_journal "write 0x378 10")"
    [ "$(playerctl -p fm status)" = Playing ] || fail "first panel's status"
    [ "$(tail -n 1 other/port.journal)" = "write 0x37a 2" ] || fail "the second panel was touched"
    mpris_call "org.mpris.MediaPlayer2.fm.instance$second" Quit
    expect_exit $second 0
    mpris_call org.mpris.MediaPlayer2.fm Quit
    expect_exit $first 0
    ;;
quit)
    start_panel
    wait_for_player fm
    mpris_call org.mpris.MediaPlayer2.fm Quit
    expect_exit $pid 0
    expect_journal "$(started_journal "write 0x37a 2")"
    ;;
raise)
    start_panel
    wait_for_player fm
    [ -e "$here/../data/$(dbus-send --session --print-reply=literal --dest=org.mpris.MediaPlayer2.fm \
        /org/mpris/MediaPlayer2 org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2 \
        string:DesktopEntry | awk '{print $2}').desktop" ] || fail "DesktopEntry names no desktop file"
    minimise "$window"
    mpris_call org.mpris.MediaPlayer2.fm Raise
    wait_for_front "$window"
    wmctrl -c Form1
    expect_exit $pid 0
    ;;
second-launch)
    # A second launch on the same port, by its name or through a link to the journal, brings the
    # first panel back and ends without a box.
    start_panel
    wait_for_player fm
    before=$(cat "$journal")
    ln -s "$journal" link.journal
    for port in "$journal" "$work/link.journal"; do
        minimise "$window"
        FM_PORT="simulated:$port" "$fm" 2>stderr.second &
        second=$!
        expect_exit $second 0
        wait_for_front "$window"
        no_window_named FM || fail "a box appeared"
        ! grep '^FM:' stderr.second || fail "the second panel reported an error"
    done
    [ "$(cat "$journal")" = "$before" ] || fail "the second panel touched the journal"
    wmctrl -c Form1
    expect_exit $pid 0
    ;;
menu-keys)
    # Shift+F10 opens the menu where the Menu key does, at the focused control: "OFF/ON" at the
    # window's (256, 0), 57 by 25 pixels, has the focus from the start.
    start_panel
    xdotool windowactivate --sync "$window"
    xdotool key shift+F10
    menu=$(open_menu "$window")
    read -r x y < <(window_corner "$menu")
    read -r left top < <(window_corner "$window")
    [ "$x" -ge $((left + 256)) ] && [ "$x" -lt $((left + 313)) ] && [ "$y" -ge "$top" ] &&
        [ "$y" -lt $((top + 25)) ] ||
        fail "Shift+F10 opened the menu at $x,$y, beside OFF/ON at $((left + 256)),$top"
    xdotool key Escape
    wait_for_menu_closed "$window"
    xdotool key Menu
    menu=$(open_menu "$window")
    [ "$(window_corner "$menu")" = "$x $y" ] ||
        fail "the Menu key opened the menu elsewhere than Shift+F10 did"
    xdotool key Escape
    wait_for_menu_closed "$window"
    # Chosen from the keyboard alone: "Min", then "Durys".
    xdotool key shift+F10
    open_menu "$window" >/dev/null
    xdotool key Up Up Up Return
    wait_for_size "$window" 314x25
    xdotool key shift+F10
    open_menu "$window" >/dev/null
    xdotool key Up Return
    expect_exit $pid 0
    expect_journal "$(started_journal "write 0x37a 2")"
    ;;
wayland-only)
    # A Wayland session without XWayland: the panel runs there natively, as no X display answers.
    start_weston headless
    printf 'write 0x378 128\n' >"$journal"
    presets 0 0 0 0 0 0 0 0 0 >data.ctf
    env -u DISPLAY "$fm" 2>stderr &
    pid=$!
    wait_for_line "read 0x37a 0"
    kill -TERM $pid
    expect_exit $pid 143
    expect_journal "$(started_journal "write 0x37a 2")"
    ! grep '^FM:' stderr || fail "the panel reported an error"
    ;;
xwayland)
    # A Wayland session with XWayland, where the user chose no platform: the panel runs through
    # X, where stay-on-top and the views work as on X, so its window is one of XWayland's.
    start_xwayland headless
    printf 'write 0x378 128\n' >"$journal"
    presets 0 0 0 0 0 0 0 0 0 >data.ctf
    env -u QT_QPA_PLATFORM "$fm" 2>stderr &
    pid=$!
    eventually 1200 xdotool search --name '^Form1$' >/dev/null 2>&1 ||
        fail "the window is not XWayland's"
    kill -TERM $pid
    expect_exit $pid 143
    expect_journal "$(started_journal "write 0x37a 2")"
    ;;
wayland-activation)
    # A native Wayland session whose compositor gives the focus only for a token of its own: a
    # second launch hands the running panel the token that its launcher had from the compositor,
    # and the panel, or the box that waits in it, takes the focus back from another program's
    # window with it, and only with it.
    activation_token=$3
    start_sway
    printf 'write 0x378 128\n' >"$journal"
    presets 10 20 30 40 50 60 70 80 90 >data.ctf
    env -u DISPLAY "$fm" 2>stderr &
    pid=$!
    wait_for_sway_focus "$pid Form1"
    wait_for_player fm
    foot --title other sleep infinity >/dev/null 2>&1 &
    other=$!
    trap 'kill $other $sway $wm 2>/dev/null; rm -rf "$work"' EXIT
    wait_for_sway_focus "$other other"
    # Starts the program again with the environment changes given, as env takes them: it ends at
    # once with status 0, having said nothing.
    launch_again() {
        env -u DISPLAY "$@" "$fm" 2>stderr.second &
        local second=$!
        expect_exit $second 0
        ! grep '^FM:' stderr.second || fail "the second launch reported an error"
    }
    # Starts it again as a launcher would, with a token that it had from sway.
    launch_with_token() {
        local token
        token=$("$activation_token") || fail "sway gave no activation token"
        launch_again XDG_ACTIVATION_TOKEN="$token"
    }
    # Waits until sway has turned down $1 activations, for tokens it never gave.
    wait_for_refused_tokens() {
        local refused=0
        for _ in $(seq 200); do
            refused=$(grep -c 'Rejecting activate request: unknown token' sway.log) || true
            [ "$refused" = "$1" ] && return 0
            sleep 0.05
        done
        fail "sway turned down $refused activations, not $1"
    }
    launch_again -u XDG_ACTIVATION_TOKEN
    launch_again XDG_ACTIVATION_TOKEN=bogus
    # sway has had every request of the panel's from before the bogus token when it turns that
    # one down.
    wait_for_refused_tokens 1
    [ "$(sway_focus)" = "$other other" ] || fail "the panel took the focus without a token"
    launch_with_token
    wait_for_sway_focus "$pid Form1"
    # The box that waits in the panel takes the focus with the token, not the window it blocks.
    rm data.ctf && mkdir data.ctf
    playerctl next &
    failing=$!
    wait_for_sway_focus "$pid FM"
    swaymsg "[pid=$other] focus" >/dev/null
    wait_for_sway_focus "$other other"
    launch_with_token
    wait_for_sway_focus "$pid FM"
    # The longest token that a Wayland request carries reaches sway, which turns it down; a
    # longer one would end the panel's connection to it, and is refused before it gets there.
    activate() {
        dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.fm /org/mpris/MediaPlayer2 \
            fm.Panel.Activate "string:$(printf "%${1}s" "" | tr ' ' x)" 2>&1
    }
    activate 4079 >/dev/null || fail "a token of 4079 bytes was refused"
    wait_for_refused_tokens 2
    refusal=$(activate 4080) && fail "a token of 4080 bytes was taken"
    [[ "$refusal" == *org.freedesktop.DBus.Error.InvalidArgs* ]] || fail "4080 bytes: $refusal"
    # A second launch with such a token still brings the panel to the front, without one.
    launch_again XDG_ACTIVATION_TOKEN="$(printf "%4080s" "" | tr ' ' x)"
    mpris_call org.mpris.MediaPlayer2.fm Quit
    expect_exit $pid 0
    wait $failing || true
    expect_journal "$(started_journal "write 0x378 10" "write 0x37a 2")"
    ;;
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
        # Placed by the time weston makes it the active window.
        for _ in $(seq 200); do
            active=$(xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*# \(0x[0-9a-f]*\).*/\1/p')
            [ "$((active))" = "$((window))" ] && break
            sleep 0.05
        done
        [ "$((active))" = "$((window))" ] || fail "weston never made the panel active"
        corner=$(frame_corner "$window")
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
*)
    fail "unknown scenario $scenario"
    ;;
esac
echo "PASS: $scenario"

# The steps of the end-to-end scenarios, which drive the built panel in a real X session as a
# user would, on the simulated board, and the session each scenario runs in. Sourced by each
# group's script: GROUP.sh FM_BINARY SCENARIO [HELPER...], inside xvfb-run.
set -euo pipefail
fm=$1
scenario=$2
# The tests folder, where the scenarios find the data and the checks they share.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Each scenario runs on a session bus of its own or on none, never on the bus of the desktop the
# tests were started from. Run as root, dbus-daemon warns on every start that it may not raise
# its file limit; that line says nothing about the scenario.
case "$scenario" in
mpris-* | raise | second-launch | quit | accessibility | flood-while-box | quit-while-box | \
    bus-at-start-up-box | quit-at-start-up-box | stopped-panel | refused-command | ending-panel | \
    deep-queue-* | flood-at-end-* | actions-on-panel | views-* | wayland-activation)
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
# What the window manager says goes to its log, which a failure to start it shows.
start_window_manager() {
    "${window_manager[@]}" >>"$work/window-manager.log" 2>&1 &
    wm=$!
}
start_window_manager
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

# Whether the window manager has taken the screen; one that ended before it did is started
# again, as often as it takes within the wait.
window_manager_up() {
    wmctrl -m >/dev/null 2>wmctrl.log && return 0
    if ! kill -0 "$wm" 2>/dev/null; then
        echo "the window manager ended before it took the screen; started again" >>window-manager.log
        start_window_manager
    fi
    return 1
}

# A minute, as for the first window: a machine busy with other tests starts openbox slowly.
eventually 1200 window_manager_up || {
    echo "the window manager's log:" >&2
    cat window-manager.log >&2
    echo "what wmctrl said last:" >&2
    cat wmctrl.log >&2
    fail "the window manager did not start within a minute"
}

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

#!/usr/bin/env bash
# The end-to-end scenarios of the panel's start, its files and settings, its menus and its icon,
# under openbox.
# Usage: panel.sh FM_BINARY SCENARIO [HELPER...]; runs inside xvfb-run.
source "$(dirname "$0")/lib.sh"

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
    # The box, a window of its own, carries the panel's icon.
    box=$(window_named FM)
    icon=$(xprop -id "$box" -notype -f _NET_WM_ICON 32c _NET_WM_ICON)
    [[ "$icon" == "_NET_WM_ICON = 16, 16, "* ]] || fail "the box has no icon of the panel's: ${icon:0:40}"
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
    # height, then the pixels as ARGB, row by row: the sides that window managers draw it at, 16,
    # 32 and 64, and no larger, which desktops take from the icon theme. openbox gives a window
    # that has none an icon of its own, so the largest image must show fmpanel.svg's colours: the
    # case's and the scale's.
    values=$(xprop -id "$window" -notype -f _NET_WM_ICON 32c _NET_WM_ICON)
    [[ "$values" == "_NET_WM_ICON = "* ]] || fail "the window has no icon: $values"
    read -r width height body face sides < <(sed 's/^[^=]*= //' <<<"$values" | tr ',' '\n' | awk '
        { value[NR] = $1 + 0 }
        END {
            i = 1; best = 0; sides = ""
            while (i + 1 <= NR) {
                w = value[i]; h = value[i + 1]; first = i + 2; i = first + w * h
                if (w < 1 || h < 1 || i - 1 > NR) { print 0, 0, 0, 0, "torn"; exit }
                sides = sides (sides == "" ? "" : ",") w "x" h
                if (w * h <= best) continue
                best = w * h; width = w; height = h; body = 0; face = 0
                for (p = first; p < i; p++) {
                    body += value[p] == 4283060055  # #4a4f57, opaque
                    face += value[p] == 4293453008  # #e8e4d0, opaque
                }
            }
            print width + 0, height + 0, body + 0, face + 0, sides
        }')
    [ "$sides" = 16x16,32x32,64x64 ] || fail "the window's icons are $sides"
    [ "$body" -gt 0 ] && [ "$face" -gt 0 ] ||
        fail "the window's ${width}x$height icon is not fmpanel.svg ($body case, $face scale pixels)"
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
*)
    fail "unknown scenario $scenario"
    ;;
esac
exit_scenario

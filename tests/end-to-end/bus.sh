#!/usr/bin/env bash
# The end-to-end scenarios of the media-player service and the panel's own interface on a session
# bus of their own, with playerctl, floods of calls and a second start.
# Usage: bus.sh FM_BINARY SCENARIO [HELPER...]; runs inside xvfb-run.
source "$(dirname "$0")/lib.sh"

case "$scenario" in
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
    [ "$(cat tally)" = "$(printf "%s\n" sent "org.mpris.MediaPlayer2.fm.Error.Busy 2000")" ] || fail "replies: $(cat tally)"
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
flood-at-end-TERM | flood-at-end-close)
    # Twenty thousand recalls, each waiting for its reply, are queued when the panel ends: each is
    # answered, done or refused as too late, none lost and none run after the switch-off.
    flood=$3
    start_panel
    wait_for_player fm
    "$flood" org.mpris.MediaPlayer2.fm org.mpris.MediaPlayer2.Player Next 20000 --replies >tally &
    flooding=$!
    eventually 1200 grep -qx sent tally || fail "the flood was not sent within a minute"
    if [ "$scenario" = flood-at-end-close ]; then
        wmctrl -c Form1
        expect_exit $pid 0
    else
        kill -TERM $pid
        expect_exit $pid 143
    fi
    wait $flooding || fail "the flood failed"
    expect_switched_off_once
    replies_of() { awk -v kind="$1" '$1 == kind { n = $2 } END { print n + 0 }' tally; }
    recalled=$(replies_of ok)
    refused=$(replies_of org.mpris.MediaPlayer2.fm.Error.Ended)
    [ "$(wc -l <tally)" -le 3 ] && [ $((recalled + refused)) = 20000 ] && [ "$refused" -gt 0 ] ||
        fail "replies: $(cat tally)"
    # The seed and the start-up's restore, then one write for each recall that was answered done.
    writes=$(grep -c '^write 0x378' "$journal")
    [ "$writes" = $((recalled + 2)) ] || fail "$recalled recalls answered done, $writes writes"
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
*)
    fail "unknown scenario $scenario"
    ;;
esac
exit_scenario

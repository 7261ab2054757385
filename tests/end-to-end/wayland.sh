#!/usr/bin/env bash
# The end-to-end scenarios of the panel in Wayland sessions: weston alone, XWayland, and a second
# start under sway.
# Usage: wayland.sh FM_BINARY SCENARIO [HELPER...]; runs inside xvfb-run.
source "$(dirname "$0")/lib.sh"

case "$scenario" in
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
*)
    fail "unknown scenario $scenario"
    ;;
esac
exit_scenario

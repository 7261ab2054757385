#!/usr/bin/env bash
# The end-to-end scenarios of a desktop session's logout over XSMP, through the tests' own session
# manager.
# Usage: session.sh FM_BINARY SCENARIO [HELPER...]; runs inside xvfb-run.
source "$(dirname "$0")/lib.sh"

case "$scenario" in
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
*)
    fail "unknown scenario $scenario"
    ;;
esac
exit_scenario

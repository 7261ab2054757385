#!/usr/bin/env bash
# Runs the command given as a native client of a headless weston of its own, without X: a
# Wayland session where only Wayland is there.
# Usage: wayland-session.sh COMMAND [ARGUMENT...]
set -euo pipefail
runtime=$(mktemp -d)
export XDG_RUNTIME_DIR=$runtime
weston --backend=headless-backend.so --socket=fm-wayland --idle-time=0 \
    >"$runtime/weston.log" 2>&1 &
weston=$!
trap 'kill $weston 2>/dev/null; wait $weston 2>/dev/null; rm -rf "$runtime"' EXIT
for _ in $(seq 1200); do
    [ -S "$runtime/fm-wayland" ] && break
    kill -0 $weston 2>/dev/null || { cat "$runtime/weston.log" >&2; exit 1; }
    sleep 0.05
done
[ -S "$runtime/fm-wayland" ] || { echo "weston did not start within a minute" >&2; exit 1; }
unset DISPLAY
WAYLAND_DISPLAY=fm-wayland QT_QPA_PLATFORM=wayland "$@"

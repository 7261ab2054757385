#!/usr/bin/env bash
# The alarm and remote-control files that the README shows, checked as they are shipped: the
# systemd units by systemd-analyze, with the built program where a fixed search path finds it.
set -euo pipefail
fm=$1
root=$2
docs="$root/docs/remote"
fail() { echo "FAIL: $*" >&2; exit 1; }
# Skipped with one line where the machine cannot mount a folder in a namespace of the check's
# own, unless FM_REQUIRE_MACHINE says that it must run here.
machine_lacks() {
    [ -z "${FM_REQUIRE_MACHINE:-}" ] || fail "$1"
    echo "SKIPPED: $1"
    exit 77
}
[ "$(id -u)" = 0 ] || machine_lacks "the check mounts a folder, which takes root"
unshare --mount true 2>/dev/null || machine_lacks "no mount namespace can be made here"

# The README shows each file as it is.
for file in "$docs"/*; do
    while IFS= read -r line; do
        [ -z "$line" ] || grep -qxF -- "$line" "$root/README.md" ||
            fail "README.md does not show this line of $(basename "$file"): $line"
    done <"$file"
done

calendar=$(sed -n 's/^OnCalendar=//p' "$docs/fm-alarm.timer")
systemd-analyze calendar "$calendar" >/dev/null || fail "OnCalendar=$calendar"
next=$(systemd-analyze calendar --iterations=5 "$calendar" | sed -n 's/.*Next elapse: \([A-Za-z]*\) .* \(07:00:00\) .*/\1 \2/p; s/.*Iter\. #[0-9]*: \([A-Za-z]*\) .* \(07:00:00\) .*/\1 \2/p')
[ "$(echo "$next" | wc -l)" = 5 ] || fail "the timer's next five runs: $next"
! echo "$next" | grep -q '^\(Sat\|Sun\)' || fail "the timer runs at the weekend: $next"

unshare --mount sh -c '
    mount -t tmpfs tmpfs /usr/local/bin && cp "$1" /usr/local/bin/fmpanel &&
    systemd-analyze verify "$2/fm-alarm.service" "$2/fm-alarm.timer"' sh "$fm" "$docs" ||
    fail "systemd-analyze verify"
echo "PASS: the alarm's units and the README"

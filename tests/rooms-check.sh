#!/usr/bin/env bash
# Fails when a file of a room includes a room that it does not build on, in the order of the
# README's table of rooms: an include that runs up, or sideways between rooms of one level.
# Usage: rooms-check.sh SOURCE_DIR
set -euo pipefail
cd "$1"

# Each room and the rooms below it, which alone it may include; port/simulated and port/keeper are
# parts of port.
# The icon renderer is a tool of the build beside the rooms, and includes none of them.
declare -A below=(
    [posix]=""
    [port]="posix"
    [presets]="posix"
    [panel]="posix port presets"
    [app/process]="posix port presets panel"
    [app/settings]="posix port presets panel"
    [app/command]="posix port presets panel app/process app/settings"
    [app/mpris]="posix port presets panel app/process"
    [app/window]="posix port presets panel app/process"
    [app]="posix port presets panel app/process app/settings app/command app/mpris app/window"
    [tools/render-window-icon]=""
)

room_of() {
    local folder=$1
    [[ $folder == port/simulated || $folder == port/keeper ]] && folder=port
    echo "$folder"
}

# Prints each include of a file that runs up or sideways; an include without a folder is the
# file's own room's (the folder of the file, or a header generated for its target).
check_file() {
    local file=$1 room included target status=0
    room=$(room_of "$(dirname "$file")")
    while read -r included; do
        [[ $included == */* ]] || continue
        target=$(room_of "$(dirname "$included")")
        [[ $target == "$room" || " ${below[$room]} " == *" $target "* ]] && continue
        echo "$file includes $included: $target is not below $room"
        status=1
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
    return $status
}

status=0
files=0
while read -r file; do
    room=$(room_of "$(dirname "$file")")
    [[ -v below[$room] ]] || {
        echo "$file is in no room of the table: add its folder to $0"
        status=1
        continue
    }
    check_file "$file" || status=1
    files=$((files + 1))
done < <(find posix port presets panel app tools -type f \( -name '*.cpp' -o -name '*.h' \
    -o -name '*.in' \) | sort)
# A check that found no file would pass on a wrong folder.
((files > 0)) || {
    echo "no source file found under $PWD"
    exit 1
}
exit $status

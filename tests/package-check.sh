#!/usr/bin/env bash
# Checks the release as users get it. Usage: package-check.sh SOURCE_DIR WORK_DIR CHECK
#   install-tree   `cmake --install` output passes desktop-file-validate, appstreamcli and man,
#                  with the icon in every size, and the package holds exactly its files
#   lintian        lintian --pedantic finds nothing above info in the Debian package, nor the
#                  infos of a build without Debian's hardening and stripping
#   reproducible   two builds of the package in two folders give the same bytes
#   tarball        two builds from `git archive` output, without git or SOURCE_DATE_EPOCH, give
#                  the same bytes, dated by the changelog's newest entry (exit 77 without git)
#   clean-machine  the Debian package installs with apt-get on a fresh Debian root beside
#                  fmtools, whose /usr/bin/fm is another program, and both run there
#                  (needs root and debootstrap; exit 77, skipped, otherwise)
set -euo pipefail
source_dir=$1
work=$2
check=$3
mkdir -p "$work"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Builds the package, in build folder $1 ($work/build by default), and prints its path.
package() {
    FM_PACKAGE_BUILD="${1:-$work/build}" "$source_dir/scripts/package" | tail -n 1
}

case "$check" in
install-tree)
    deb=$(package)
    root="$work/root"
    rm -rf "$root"
    DESTDIR="$root" cmake --install "$work/build" --prefix /usr >/dev/null
    icons=share/icons/hicolor
    for file in bin/fmpanel share/applications/fmpanel.desktop $icons/scalable/apps/fmpanel.svg \
        share/metainfo/invalid.fm.fmpanel.metainfo.xml share/man/man1/fmpanel.1.gz \
        share/doc/fmpanel/copyright share/doc/fmpanel/changelog.gz lib/modules-load.d/fmpanel.conf \
        share/doc/fmpanel/examples/fm-alarm.service share/doc/fmpanel/examples/fm-alarm.timer \
        share/doc/fmpanel/examples/lircrc; do
        [ -f "$root/usr/$file" ] || fail "/usr/$file is not installed"
    done
    # The sizes that desktops look an icon up in, each drawn at its own size.
    for size in 16 24 32 48 64 128 256; do
        icon=/usr/$icons/${size}x$size/apps/fmpanel.png
        [[ "$(file -b "$root$icon")" == "PNG image data, $size x $size,"* ]] ||
            fail "$icon is no ${size}x$size PNG: $(file -b "$root$icon")"
    done
    # What the package unpacks is what the install puts in place, no file more or less.
    diff <(cd "$root" && find . -type f | sort) \
        <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort) ||
        fail "the package's files differ from the install tree's"
    # ppdev is loaded at boot: the file's one module, in the package as well.
    modules=/usr/lib/modules-load.d/fmpanel.conf
    [ "$(grep -vE '^[[:space:]]*([#;]|$)' "$root$modules")" = ppdev ] ||
        fail "$modules does not name ppdev alone: $(cat "$root$modules")"
    cmp -s "$root$modules" <(dpkg-deb --fsys-tarfile "$deb" | tar -xO ".$modules") ||
        fail "the package lacks $modules"
    desktop-file-validate "$root/usr/share/applications/fmpanel.desktop"
    # A software centre takes the metainfo only without warnings; the run with the network also
    # fetches every address the file gives.
    metainfo="$root/usr/share/metainfo/invalid.fm.fmpanel.metainfo.xml"
    for offline in --no-net ""; do
        report=$(appstreamcli validate --pedantic $offline "$metainfo" 2>&1) ||
            fail "appstreamcli validate $offline refuses the metainfo: $report"
        echo "$report"
        ! grep -qE '^[EWP]: ' <<<"$report" ||
            fail "appstreamcli validate $offline warns about the metainfo"
    done
    warnings=$(man --warnings -E UTF-8 -l -Tutf8 -Z "$root/usr/share/man/man1/fmpanel.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "the man page renders with warnings: $warnings"
    # The program finds its libraries where the system keeps them, as every Debian binary does.
    ! readelf -d "$root/usr/bin/fmpanel" | grep -E 'RUNPATH|RPATH' ||
        fail "/usr/bin/fmpanel carries a library search path"
    ;;
lintian)
    command -v lintian >/dev/null || fail "lintian is not installed (scripts/test installs it)"
    deb=$(package)
    # The tag in the package's own changelog names the version the package has.
    changelog=$(dpkg-parsechangelog -l "$source_dir/data/changelog" -S Version)
    [ "$changelog" = "$(dpkg-deb -f "$deb" Version)" ] ||
        fail "data/changelog is at $changelog, the package at $(dpkg-deb -f "$deb" Version)"
    # lintian warns against running as root, so root has an unprivileged user run it, on a copy
    # of the package in a folder that user can read, and from that folder: lintian stops at once
    # in a working directory it cannot enter, as a checkout under /root is to that user.
    run=()
    copy="$deb"
    if [ "$(id -u)" -eq 0 ]; then
        readable=$(mktemp -d)
        trap 'rm -rf "$readable"' EXIT
        copy="$readable/$(basename "$deb")"
        cp "$deb" "$copy"
        chmod 755 "$readable" && chmod 644 "$copy"
        run=(runuser -u nobody -- env HOME="$readable")
    fi
    status=0
    report=$(cd "$(dirname "$copy")" &&
        "${run[@]}" lintian --pedantic --display-info --fail-on error,warning "$copy" 2>&1) ||
        status=$?
    echo "$report"
    ! grep -qE '^[EW]: ' <<<"$report" || fail "lintian reports errors or warnings"
    ! grep -qE '^I: [^ ]+ (hardening-no-[a-z-]+|binary-has-unneeded-section)( |$)' <<<"$report" ||
        fail "the binary lacks Debian's hardening or stripping"
    # lintian exits with 1 for tags at the fail-on levels, and with 2 when it could not check.
    [ "$status" -eq 0 ] || fail "lintian failed with status $status"
    ;;
reproducible)
    # Fresh folders at different depths, as two checkouts would have, and the second with a
    # umask that would show in the package's folders if the build let it.
    first="$work/reproducible-1"
    second="$work/reproducible-2/deeper"
    rm -rf "$first" "$work/reproducible-2"
    deb1=$(package "$first")
    deb2=$(umask 077 && package "$second")
    if ! cmp "$deb1" "$deb2"; then
        diff <(dpkg-deb -c "$deb1") <(dpkg-deb -c "$deb2") || true
        diff <(dpkg-deb -I "$deb1" control md5sums) <(dpkg-deb -I "$deb2" control md5sums) || true
        fail "two builds of the same source gave different packages"
    fi
    ;;
tarball)
    # A release as a distribution unpacks it: `git archive` output, no .git and no
    # SOURCE_DATE_EPOCH; one unpacked inside this checkout, whose git must not date it, the other
    # outside any repository, at another depth.
    git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 ||
        { echo "SKIPPED: $source_dir is no git checkout to make a tarball of"; exit 77; }
    outside=$(mktemp -d)
    trap 'rm -rf "$outside"' EXIT
    first="$work/tarball"
    second="$outside/release/deeper"
    rm -rf "$first"
    debs=()
    for tree in "$first" "$second"; do
        mkdir -p "$tree"
        git -C "$source_dir" archive HEAD | tar -x -C "$tree"
        debs+=("$(env -u SOURCE_DATE_EPOCH FM_PACKAGE_BUILD="$tree/build" "$tree/scripts/package" |
            tail -n 1)")
    done
    cmp "${debs[@]}" || fail "two builds of the same tarball gave different packages"
    # Every file and folder carries the changelog's time, not the build's nor the checkout's.
    changelog=$(date -u -d "@$(dpkg-parsechangelog -l "$first/data/changelog" -S Timestamp)" '+%F %T')
    times=$(dpkg-deb --fsys-tarfile "${debs[0]}" | TZ=UTC tar -tv --full-time | awk '{ print $4, $5 }' |
        sort -u)
    [ "$times" = "$changelog" ] || fail "the package's files are dated $times, not $changelog"
    ;;
clean-machine)
    [ "$(id -u)" -eq 0 ] || { echo "SKIPPED: needs root for debootstrap and chroot"; exit 77; }
    command -v debootstrap >/dev/null || { echo "SKIPPED: debootstrap is not installed"; exit 77; }
    deb=$(package)
    depends=$(dpkg-deb -f "$deb" Depends)
    names=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')
    for library in libqt6core6 libqt6gui6 libqt6widgets6 libstdc++6 libc6; do
        grep -qx "$library" <<<"$names" || fail "Depends lacks $library: $depends"
    done
    [[ "$depends" != *libasan* ]] || fail "the package depends on a sanitizer: $depends"
    [ "$(dpkg-deb -f "$deb" Recommends)" = qt6-wayland ] ||
        fail "Recommends is not qt6-wayland: $(dpkg-deb -f "$deb" Recommends)"

    # The machine's own Debian mirror, as its apt sources name it.
    mirror=$(awk '/^URIs:/ && $2 !~ /security/ { print $2; exit }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
    [ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' /etc/apt/sources.list)
    clean="$work/clean"
    if [ ! -x "$clean/usr/bin/apt-get" ]; then
        rm -rf "$clean"
        debootstrap --variant=minbase bookworm "$clean" "$mirror" >"$work/debootstrap.log" 2>&1 ||
            fail "debootstrap failed: $(tail -n 3 "$work/debootstrap.log")"
        cp -a "$clean" "$clean.pristine"
    else
        # Each run starts from the fresh root, not from one the last run installed into.
        rm -rf "$clean" && cp -a "$clean.pristine" "$clean"
    fi
    cp "$deb" "$clean/tmp/fmpanel.deb"
    mount -t proc proc "$clean/proc"
    trap 'umount "$clean/proc"' EXIT
    # Beside fmtools, whose fm tunes a radio card: each package keeps its own program and manual,
    # and both run. fmtools' fm answers -h with its version line and usage, card or not.
    chroot "$clean" env version="$(dpkg-deb -f "$deb" Version)" /bin/sh -ec '
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq /tmp/fmpanel.deb fmtools >/tmp/install.log 2>&1 ||
            { tail -n 5 /tmp/install.log; exit 1; }
        dpkg-query -W -f="\${Status}\n" qt6-wayland | grep -qx "install ok installed" ||
            { echo "the Wayland platform plugin did not come with the package"; exit 1; }
        for owned in fmpanel:/usr/bin/fmpanel fmpanel:/usr/share/man/man1/fmpanel.1.gz \
            fmtools:/usr/bin/fm fmtools:/usr/share/man/man1/fm.1.gz; do
            [ "$(dpkg-query -S "${owned#*:}")" = "${owned%%:*}: ${owned#*:}" ] ||
                { echo "${owned#*:} belongs to $(dpkg-query -S "${owned#*:}")"; exit 1; }
        done
        answer=$(fmpanel --version) || { echo "fmpanel --version failed"; exit 1; }
        [ "$answer" = "fmpanel $version" ] || { echo "fmpanel --version says: $answer"; exit 1; }
        answer=$(fm -h) || { echo "fm -h failed: $answer"; exit 1; }
        case "$answer" in
        "fmtools fm version "*) ;;
        *) echo "fm -h is not the fm of fmtools: $answer"; exit 1 ;;
        esac
        mkdir -p /tmp/run && cd /tmp/run
        printf "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n" >data.ctf
        printf "write 0x378 77\n" >port.journal
        FM_PORT=simulated:/tmp/run/port.journal QT_QPA_PLATFORM=offscreen timeout 10 fmpanel 2>/dev/null || true
    ' || fail "the package did not install and run beside fmtools on a fresh Debian root"
    # timeout's SIGTERM ends the panel as a logout would: the radio goes off.
    expected=$(printf '%s\n' "write 0x378 77" "write 0x37a 0" "read 0x378 77" "write 0x378 77" "read 0x37a 0" \
        "write 0x37a 2")
    [ "$(cat "$clean/tmp/run/port.journal")" = "$expected" ] ||
        fail "the installed fmpanel did not start up: $(cat "$clean/tmp/run/port.journal")"
    ;;
*)
    fail "unknown check $check"
    ;;
esac
echo "PASS: $check"

#!/usr/bin/env bash
# Checks the release as users get it. Usage: package-check.sh SOURCE_DIR WORK_DIR CHECK
#   install-tree   `cmake --install` output passes desktop-file-validate, appstreamcli and man
#   clean-machine  the Debian package installs with apt-get on a fresh Debian root and runs there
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

package() {
    FM_PACKAGE_BUILD="$work/build" "$source_dir/scripts/package" | tail -n 1
}

case "$check" in
install-tree)
    package >/dev/null
    root="$work/root"
    rm -rf "$root"
    DESTDIR="$root" cmake --install "$work/build" --prefix /usr >/dev/null
    for file in bin/fm share/applications/fm.desktop share/icons/hicolor/scalable/apps/fm.svg \
        share/metainfo/invalid.fm.FM.metainfo.xml share/man/man1/fm.1; do
        [ -f "$root/usr/$file" ] || fail "/usr/$file is not installed"
    done
    desktop-file-validate "$root/usr/share/applications/fm.desktop"
    appstreamcli validate --no-net "$root/usr/share/metainfo/invalid.fm.FM.metainfo.xml"
    warnings=$(man --warnings -E UTF-8 -l -Tutf8 -Z "$root/usr/share/man/man1/fm.1" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "the man page renders with warnings: $warnings"
    ;;
clean-machine)
    [ "$(id -u)" -eq 0 ] || { echo "SKIPPED: needs root for debootstrap and chroot"; exit 77; }
    command -v debootstrap >/dev/null || { echo "SKIPPED: debootstrap is not installed"; exit 77; }
    deb=$(package)
    depends=$(dpkg-deb -f "$deb" Depends)
    for library in libqt6core6 libqt6gui6 libqt6widgets6 libstdc++6 libc6; do
        [[ "$depends" == *"$library "* ]] || fail "Depends lacks $library: $depends"
    done
    [[ "$depends" != *libasan* ]] || fail "the package depends on a sanitizer: $depends"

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
    cp "$deb" "$clean/tmp/fm.deb"
    mount -t proc proc "$clean/proc"
    trap 'umount "$clean/proc"' EXIT
    chroot "$clean" /bin/sh -ec '
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq /tmp/fm.deb >/tmp/install.log 2>&1 || { tail -n 5 /tmp/install.log; exit 1; }
        mkdir -p /tmp/run && cd /tmp/run
        printf "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n" >data.ctf
        printf "write 0x378 77\n" >port.journal
        FM_PORT=simulated:/tmp/run/port.journal QT_QPA_PLATFORM=offscreen timeout 10 fm 2>/dev/null || true
    ' || fail "the package did not install on a fresh Debian root"
    # timeout's SIGTERM ends the panel as a logout would: the radio goes off.
    expected=$(printf '%s\n' "write 0x378 77" "write 0x37a 0" "read 0x378 77" "write 0x378 77" "read 0x37a 0" \
        "write 0x37a 2")
    [ "$(cat "$clean/tmp/run/port.journal")" = "$expected" ] ||
        fail "the installed fm did not start up: $(cat "$clean/tmp/run/port.journal")"
    ;;
*)
    fail "unknown check $check"
    ;;
esac
echo "PASS: $check"

#!/usr/bin/env bash
# Checks the release as users get it. Usage: package-check.sh SOURCE_DIR WORK_DIR CHECK
#   install-tree   `cmake --install` output passes desktop-file-validate, appstreamcli and man
#   lintian        lintian --pedantic finds nothing above info in the Debian package, nor the
#                  infos of a build without Debian's hardening and stripping
#   reproducible   two builds of the package in two folders give the same bytes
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
    for file in bin/fm share/applications/fm.desktop share/icons/hicolor/scalable/apps/fm.svg \
        share/metainfo/invalid.fm.FM.metainfo.xml share/man/man1/fm.1.gz \
        share/doc/fm/copyright share/doc/fm/changelog.gz lib/modules-load.d/fm.conf; do
        [ -f "$root/usr/$file" ] || fail "/usr/$file is not installed"
    done
    # ppdev is loaded at boot: the file's one module, in the package as well.
    modules=/usr/lib/modules-load.d/fm.conf
    [ "$(grep -vE '^[[:space:]]*([#;]|$)' "$root$modules")" = ppdev ] ||
        fail "$modules does not name ppdev alone: $(cat "$root$modules")"
    cmp -s "$root$modules" <(dpkg-deb --fsys-tarfile "$deb" | tar -xO ".$modules") ||
        fail "the package lacks $modules"
    desktop-file-validate "$root/usr/share/applications/fm.desktop"
    appstreamcli validate --no-net "$root/usr/share/metainfo/invalid.fm.FM.metainfo.xml"
    warnings=$(man --warnings -E UTF-8 -l -Tutf8 -Z "$root/usr/share/man/man1/fm.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "the man page renders with warnings: $warnings"
    # The program finds its libraries where the system keeps them, as every Debian binary does.
    ! readelf -d "$root/usr/bin/fm" | grep -E 'RUNPATH|RPATH' ||
        fail "/usr/bin/fm carries a library search path"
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
clean-machine)
    [ "$(id -u)" -eq 0 ] || { echo "SKIPPED: needs root for debootstrap and chroot"; exit 77; }
    command -v debootstrap >/dev/null || { echo "SKIPPED: debootstrap is not installed"; exit 77; }
    deb=$(package)
    depends=$(dpkg-deb -f "$deb" Depends)
    names=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')
    for library in libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 libstdc++6 libc6; do
        grep -qx "$library" <<<"$names" || fail "Depends lacks $library: $depends"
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
        dpkg-query -W -f="\${Status}\n" libqt6svg6 | grep -qx "install ok installed" ||
            { echo "the SVG plugins did not come with the package"; exit 1; }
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

#!/usr/bin/env bash
# Checks the Debian package and the install tree as users get them.
# Usage: package-check.sh SOURCE_DIR WORK_DIR CHECK
#   build          scripts/package makes the source and binary packages in WORK_DIR/out, where
#                  the other checks find them
#   version        debian/changelog names the version that CMakeLists.txt's project() gives,
#                  $FM_PROJECT_VERSION
#   install-tree   `cmake --install` output passes desktop-file-validate, appstreamcli and man,
#                  with the icon in every size, and the package holds exactly its files, the man
#                  page and the changelog compressed, every file dated by the changelog
#   lintian        lintian --pedantic, with the info tags and their explanations, says nothing of
#                  the .dsc, the .changes and the .deb
#   reprotest      reprotest builds the source package twice under its variations and finds the
#                  two the same
#   autopkgtest    debian/tests/control's tests pass against the built .deb in a fresh Debian 12
#                  root, through autopkgtest's chroot server
#   clean-machine  the Debian package installs with apt-get on a fresh Debian root beside
#                  fmtools, whose /usr/bin/fm is another program, and both run there
# The last two need root, for debootstrap and chroot, and exit 77, skipped, without it.
set -euo pipefail
source_dir=$1
work=$2
check=$3
out="$work/out"
mkdir -p "$work"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The built file of the kind given: dsc, changes or deb.
built() {
    local files
    case "$1" in
    dsc) files=("$out"/fmpanel_*.dsc) ;;
    changes) files=("$out"/fmpanel_*_*.changes) ;;
    deb) files=("$out"/fmpanel_*_*.deb) ;;
    esac
    [ -f "${files[0]}" ] || fail "no .$1 in $out: Package.build makes it"
    echo "${files[0]}"
}

# The folder that the source package was built in.
built_tree() {
    echo "$out/fmpanel-$(dpkg-deb -f "$(built deb)" Version)"
}

# Ends a check that this machine cannot give what it needs: skipped, with one line that says
# what is missing, unless FM_REQUIRE_MACHINE says that every check must run here, as in CI.
machine_lacks() {
    [ -z "${FM_REQUIRE_MACHINE:-}" ] || fail "$1"
    echo "SKIPPED: $1"
    exit 77
}

needs_root() {
    [ "$(id -u)" -eq 0 ] || machine_lacks "needs root for debootstrap and chroot"
    command -v debootstrap >/dev/null || fail "debootstrap is not installed (scripts/test installs it)"
}

# Makes folder $1 a fresh Debian 12 root, a copy of one that debootstrap made once, from the
# machine's own Debian mirror as its apt sources name it.
fresh_root() {
    local pristine="$work/debian12"
    if [ ! -x "$pristine/usr/bin/apt-get" ]; then
        local mirror
        mirror=$(awk '/^URIs:/ && $2 !~ /security/ { print $2; exit }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
        [ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' /etc/apt/sources.list)
        rm -rf "$pristine"
        debootstrap --variant=minbase bookworm "$pristine.new" "$mirror" >"$work/debootstrap.log" 2>&1 ||
            fail "debootstrap failed: $(tail -n 3 "$work/debootstrap.log")"
        mv "$pristine.new" "$pristine"
    fi
    rm -rf "$1" && cp -a "$pristine" "$1"
}

case "$check" in
build)
    rm -rf "$out"
    FM_PACKAGE_BUILD="$out" "$source_dir/scripts/package"
    ;;
version)
    changelog=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
    [ "$changelog" = "$FM_PROJECT_VERSION" ] ||
        fail "debian/changelog is at $changelog, project() in CMakeLists.txt at $FM_PROJECT_VERSION"
    ;;
install-tree)
    deb=$(built deb)
    root="$work/root"
    rm -rf "$root"
    # The package build's own build folder, installed as a user who builds from source would.
    DESTDIR="$root" cmake --install "$(built_tree)/obj-$(dpkg-architecture -q DEB_HOST_GNU_TYPE)" \
        --prefix /usr >/dev/null
    icons=share/icons/hicolor
    for file in bin/fmpanel share/applications/fmpanel.desktop $icons/scalable/apps/fmpanel.svg \
        share/metainfo/invalid.fm.fmpanel.metainfo.xml share/man/man1/fmpanel.1 \
        share/doc/fmpanel/copyright share/doc/fmpanel/changelog lib/modules-load.d/fmpanel.conf \
        share/doc/fmpanel/examples/fm-alarm.service share/doc/fmpanel/examples/fm-alarm.timer \
        share/doc/fmpanel/examples/lircrc; do
        [ -f "$root/usr/$file" ] || fail "/usr/$file is not installed"
    done
    # The keeper's program, where the program looks for it beside itself.
    for program in bin/fmpanel libexec/fmpanel/fm-keeper; do
        [ -x "$root/usr/$program" ] || fail "/usr/$program is not installed as a program"
    done
    # The sizes that desktops look an icon up in, each drawn at its own size.
    for size in 16 24 32 48 64 128 256; do
        icon=/usr/$icons/${size}x$size/apps/fmpanel.png
        [[ "$(file -b "$root$icon")" == "PNG image data, $size x $size,"* ]] ||
            fail "$icon is no ${size}x$size PNG: $(file -b "$root$icon")"
    done
    # What the package unpacks is what the install puts in place, no file more or less: the
    # package's man page and changelog compressed, as debhelper does.
    diff <(cd "$root" && find . -type f | sed -E 's,/(changelog|fmpanel\.1)$,&.gz,' | sort) \
        <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort) ||
        fail "the package's files differ from the install tree's"
    # Every file and folder carries the changelog's time, not the build's.
    stamp=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Timestamp)
    changelog=$(date -u -d "@$stamp" '+%F %T')
    times=$(dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar -tv --full-time | awk '{ print $4, $5 }' |
        sort -u | tr '\n' ' ')
    [ "$times" = "$changelog " ] || fail "the package's files are dated $times, not $changelog"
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
    warnings=$(man --warnings -E UTF-8 -l -Tutf8 -Z "$root/usr/share/man/man1/fmpanel.1" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "the man page renders with warnings: $warnings"
    # The program finds its libraries where the system keeps them, as every Debian binary does.
    ! readelf -d "$root/usr/bin/fmpanel" | grep -E 'RUNPATH|RPATH' ||
        fail "/usr/bin/fmpanel carries a library search path"
    ;;
lintian)
    command -v lintian >/dev/null || fail "lintian is not installed (scripts/test installs it)"
    files=("$(built dsc)" "$(built changes)" "$(built deb)")
    # lintian warns against running as root, so root has an unprivileged user run it, on a copy
    # of the packages in a folder that user can read, and from that folder: lintian stops at once
    # in a working directory it cannot enter, as a checkout under /root is to that user.
    run=()
    folder="$out"
    if [ "$(id -u)" -eq 0 ]; then
        folder=$(mktemp -d)
        trap 'rm -rf "$folder"' EXIT
        # The .changes names the source tarball and the debug symbols' package as well.
        cp "$out"/fmpanel_* "$out"/fmpanel-dbgsym_* "$folder"
        chmod 755 "$folder" && chmod 644 "$folder"/*
        run=(runuser -u nobody -- env HOME="$folder")
    fi
    status=0
    report=$(cd "$folder" && "${run[@]}" lintian --pedantic --display-info --info \
        --fail-on error,warning,info,pedantic "${files[@]##*/}" 2>&1) || status=$?
    [ -z "$report" ] || { echo "$report"; fail "lintian has something to say"; }
    # lintian exits with 1 for tags at the fail-on levels, and with 2 when it could not check.
    [ "$status" -eq 0 ] || fail "lintian failed with status $status"
    ;;
reprotest)
    command -v reprotest >/dev/null || fail "reprotest is not installed (scripts/test installs it)"
    dsc=$(built dsc)
    # Every variation but the user and group, which need a second user on the machine, and
    # those that the machine cannot give: another host and domain name need a user and a UTS
    # namespace, which reprotest makes with `unshare -r --uts` (a chroot refuses the user
    # namespace even to root), another file order disorderfs over FUSE.
    variations=(--vary=-user_group)
    unshare -r --uts true 2>/dev/null || {
        echo "reprotest: leaves out domain_host, no user and UTS namespace can be made here"
        variations+=(--vary=-domain_host)
    }
    [ -c /dev/fuse ] && command -v disorderfs >/dev/null || {
        echo "reprotest: leaves out fileordering, disorderfs or /dev/fuse is missing here"
        variations+=(--vary=-fileordering)
    }
    echo "reprotest: leaves out user_group, which needs a second user, and none is made here"
    store="$work/reprotest"
    rm -rf "$store"
    # The tests are left out of both builds: they change nothing in the package, and the build
    # that made it has run them.
    # The control build on half the cores, the other on all of them: the number still varies.
    mkdir -p "$work/tmp"
    (cd "$(dirname "$dsc")" && DEB_BUILD_OPTIONS=nocheck TMPDIR="$work/tmp" reprotest \
        --verbosity 1 --store-dir "$store" --min-cpus=$(($(nproc) / 2 + 1)) "${variations[@]}" \
        "$(basename "$dsc")" -- null) >"$work/reprotest.log" 2>&1 ||
        { tail -n 40 "$work/reprotest.log"; fail "reprotest found the two builds different"; }
    # What each build fixed and varied, and the packages' hashes.
    grep -E '^INFO:reprotest:build "' "$work/reprotest.log"
    tail -n 3 "$work/reprotest.log"
    ;;
autopkgtest)
    needs_root
    command -v autopkgtest >/dev/null || fail "autopkgtest is not installed (scripts/test installs it)"
    testbed="$work/autopkgtest-root"
    fresh_root "$testbed"
    source="$work/autopkgtest-source"
    rm -rf "$source" && dpkg-source -x "$(built dsc)" "$source" >/dev/null
    mount -t proc proc "$testbed/proc"
    mount -t tmpfs tmpfs "$testbed/dev/shm"
    trap 'umount "$testbed/dev/shm" "$testbed/proc"' EXIT
    results="$work/autopkgtest-results"
    rm -rf "$results"
    autopkgtest --output-dir "$results" "$(built deb)" "$source/" -- chroot "$testbed" \
        >"$work/autopkgtest.log" 2>&1 ||
        { tail -n 40 "$work/autopkgtest.log"; fail "autopkgtest failed"; }
    cat "$results/summary"
    ;;
clean-machine)
    needs_root
    deb=$(built deb)
    depends=$(dpkg-deb -f "$deb" Depends)
    names=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')
    for library in libqt6core6 libqt6gui6 libqt6widgets6 libstdc++6 libc6; do
        grep -qx "$library" <<<"$names" || fail "Depends lacks $library: $depends"
    done
    [[ "$depends" != *libasan* ]] || fail "the package depends on a sanitizer: $depends"
    [ "$(dpkg-deb -f "$deb" Recommends)" = qt6-wayland ] ||
        fail "Recommends is not qt6-wayland: $(dpkg-deb -f "$deb" Recommends)"
    clean="$work/clean"
    fresh_root "$clean"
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

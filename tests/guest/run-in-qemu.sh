#!/usr/bin/env bash
# Boots Debian's kernel in QEMU on several emulated PCs, each with its parallel ports, loads the
# kernel's parport, parport_pc and ppdev modules and runs the port probe there as root:
#   standard    one port at 0x378; then, with a foreign program holding it, under a panel
#               killed with -9 whose keeper switches the radio off, and beside lp
#   only-278    one port at 0x278
#   odd-base    one port at 0x2c0, where no standard PC has one (parport_pc io=)
#   two-ports   ports at 0x378 and 0x278 (the kernel may number either first)
# Usage: run-in-qemu.sh PROBE CLAIMER KEEPER KEEPER_FOLDER CACHE_DIR, where KEEPER_FOLDER is the
# keeper's folder seen from the program's, as the installed tree has it. Exits 77 (skipped) when QEMU or the kernel
# cannot be had, unless FM_REQUIRE_QEMU is set.
set -euo pipefail
probe=$1
claimer=$2
keeper=$3
keeper_folder=$4
cache=$5
declare -A expected=(
    [standard]="ppdev-found ppdev-data ppdev-control ppdev-start-up ppdev-second-refused
        direct-data direct-control direct-start-up direct-second-refused foreign-claimed
        foreign-refused foreign-released-then-taken foreign-released-while-waiting
        foreign-ended-while-waiting
        keeper-ppdev-armed keeper-ppdev-off keeper-ppdev-station-kept
        keeper-direct-armed keeper-direct-off keeper-direct-station-kept
        lp-loaded lp-default lp-data lp-control lp-start-up"
    [only-278]="only-278-listed only-278-default only-278-no-direct-io only-278-data
        only-278-control only-278-start-up"
    [odd-base]="odd-base-listed odd-base-default odd-base-no-direct-io odd-base-data
        odd-base-control odd-base-start-up"
    [two-ports]="two-ports-default two-ports-apart two-ports-other-data
        two-ports-other-control two-ports-other-start-up"
)

skip() {
    echo "SKIPPED: $*"
    [ -z "${FM_REQUIRE_QEMU:-}" ] || exit 1
    exit 77
}

for tool in qemu-system-x86_64 busybox cpio dpkg-deb apt-get; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done

# Debian's current kernel package, downloaded once into the cache and unpacked, not installed.
mkdir -p "$cache"
kernel_package=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/ { print $2; exit }')
[ -n "$kernel_package" ] || skip "apt knows no linux-image-amd64 (run apt-get update)"
if [ ! -d "$cache/$kernel_package" ]; then
    (cd "$cache" && apt-get download -q "$kernel_package" >/dev/null 2>&1) ||
        skip "cannot download $kernel_package"
    dpkg-deb -x "$cache/${kernel_package}"_*.deb "$cache/$kernel_package.new"
    rm -f "$cache/${kernel_package}"_*.deb
    mv "$cache/$kernel_package.new" "$cache/$kernel_package"
fi
root_of_kernel="$cache/$kernel_package"
vmlinuz=$(ls "$root_of_kernel"/boot/vmlinuz-*)
modules=$(ls -d "$root_of_kernel"/lib/modules/*/kernel)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
initramfs="$work/root"
mkdir -p "$initramfs"/{bin,dev,proc,sys,lib/modules}
cp "$(command -v busybox)" "$initramfs/bin/busybox"
for module in parport/parport.ko parport/parport_pc.ko; do
    cp "$modules/drivers/$module" "$initramfs/lib/modules/"
done
cp "$modules/drivers/char/ppdev.ko" "$modules/drivers/char/lp.ko" "$initramfs/lib/modules/"
cp "$probe" "$initramfs/bin/probe"
cp "$claimer" "$initramfs/bin/claimer"
# Where the probe's keepers look for their program: beside it, as beside the panel.
mkdir -p "$initramfs/bin/$keeper_folder"
cp "$keeper" "$initramfs/bin/$keeper_folder/fm-keeper"
# The programs' shared libraries, at the paths their loader looks in.
{ ldd "$probe"; ldd "$claimer"; ldd "$keeper"; } | grep -o '/[^ ]*' | sort -u | while read -r library; do
    mkdir -p "$initramfs$(dirname "$library")"
    cp -L "$library" "$initramfs$library"
done
cat >"$initramfs/init" <<'INIT'
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
machine=$(sed -n 's/.*fm\.machine=\([^ ]*\).*/\1/p' /proc/cmdline)
parport_pc_options=
[ "$machine" = odd-base ] && parport_pc_options="io=0x2c0"
insmod /lib/modules/parport.ko || echo "FAIL insmod parport"
insmod /lib/modules/parport_pc.ko $parport_pc_options || echo "FAIL insmod parport_pc"
insmod /lib/modules/ppdev.ko || echo "FAIL insmod ppdev"
for port in /proc/sys/dev/parport/parport*; do
    echo "base-addr of ${port##*/}: $(cat "$port/base-addr" 2>&1)"
done
# The panel's start-up reads the presets from the working directory; the simulated board that
# stands in for an unreachable port keeps its journal in the state folder.
mkdir -p /tmp/panel && cd /tmp/panel
printf '0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n' >data.ctf
export HOME=/tmp XDG_STATE_HOME=/tmp/state XDG_CONFIG_HOME=/tmp/config
export ASAN_OPTIONS=detect_leaks=0
status=0
/bin/probe "$machine" || status=$?
if [ "$machine" = standard ]; then
    # A panel killed with -9, through ppdev and through direct I/O: its keeper switches the radio
    # off, and the next start finds the station kept.
    for kind in ppdev direct; do
        /bin/probe keeper-$kind >/tmp/armed 2>&1 &
        panel=$!
        for _ in $(seq 300); do
            grep -q "^ok keeper-$kind-armed" /tmp/armed && break
            kill -0 $panel 2>/dev/null || break
            sleep 0.1
        done
        cat /tmp/armed
        kill -9 $panel
        wait $panel
        killed=$?
        [ "$killed" = 137 ] || { echo "FAIL keeper-$kind-killed: exit status $killed"; status=1; }
        /bin/probe keeper-$kind-left || status=$?
    done
    insmod /lib/modules/lp.ko || echo "FAIL insmod lp"
    /bin/probe lp || status=$?
fi
echo "probe exit $status"
poweroff -f
INIT
chmod +x "$initramfs/init"
(cd "$initramfs" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initramfs.gz"

# boot MACHINE QEMU_OPTIONS...: runs the probe on that machine and checks what it printed.
failed=0
boot() {
    local machine=$1
    shift
    local log="$work/$machine.log"
    echo "--- $machine"
    timeout 240 qemu-system-x86_64 -machine pc -m 512 -nographic -no-reboot \
        -serial mon:stdio -monitor none "$@" \
        -kernel "$vmlinuz" -initrd "$work/initramfs.gz" \
        -append "console=ttyS0 panic=-1 quiet fm.machine=$machine" </dev/null >"$log" 2>&1 || true
    tr -d '\r' <"$log" >"$log.text"
    grep -E '^(ok|FAIL|probe|base-addr|direct I/O|the port at)' "$log.text" || true
    local bad=0
    grep -q '^probe exit 0' "$log.text" || { echo "the probe did not finish cleanly"; bad=1; }
    grep -q '^FAIL' "$log.text" && bad=1
    for check in ${expected[$machine]}; do
        grep -qx "ok $check" "$log.text" || { echo "missing: ok $check"; bad=1; }
    done
    if [ "$bad" -ne 0 ]; then
        echo "--- guest console of $machine ---"
        tail -40 "$log.text"
        failed=1
    fi
}

boot standard -parallel null
boot only-278 -parallel none -chardev null,id=lpt -device isa-parallel,chardev=lpt,iobase=0x278
boot odd-base -parallel none -chardev null,id=lpt -device isa-parallel,chardev=lpt,iobase=0x2c0
boot two-ports -parallel null -chardev null,id=lpt2 -device isa-parallel,chardev=lpt2,index=1,irq=5
exit "$failed"

#!/usr/bin/env bash
# Boots Debian's kernel in QEMU with an emulated parallel port at 0x378, loads the kernel's
# parport, parport_pc and ppdev modules and runs the port probe there as root.
# Usage: run-in-qemu.sh PROBE CACHE_DIR. Exits 77 (skipped) when QEMU or the kernel cannot be
# had, unless FM_REQUIRE_QEMU is set.
set -euo pipefail
probe=$1
cache=$2
expected=(ppdev-found ppdev-data ppdev-control ppdev-start-up ppdev-second-refused
    direct-data direct-control direct-start-up direct-second-refused)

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
cp "$modules/drivers/char/ppdev.ko" "$initramfs/lib/modules/"
cp "$probe" "$initramfs/bin/probe"
# The probe's shared libraries, at the paths its loader looks in.
ldd "$probe" | grep -o '/[^ ]*' | while read -r library; do
    mkdir -p "$initramfs$(dirname "$library")"
    cp -L "$library" "$initramfs$library"
done
cat >"$initramfs/init" <<'INIT'
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
for module in parport parport_pc ppdev; do
    insmod /lib/modules/$module.ko || echo "FAIL insmod $module"
done
echo "base-addr: $(cat /proc/sys/dev/parport/parport0/base-addr 2>&1)"
ASAN_OPTIONS=detect_leaks=0 /bin/probe
echo "probe exit $?"
poweroff -f
INIT
chmod +x "$initramfs/init"
(cd "$initramfs" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initramfs.gz"

log="$work/console.log"
timeout 240 qemu-system-x86_64 -machine pc -m 512 -nographic -no-reboot \
    -parallel null -serial mon:stdio -monitor none \
    -kernel "$vmlinuz" -initrd "$work/initramfs.gz" \
    -append "console=ttyS0 panic=-1 quiet" </dev/null >"$log" 2>&1 || true
tr -d '\r' <"$log" | grep -E '^(ok|FAIL|probe|base-addr|direct I/O)' || true

failed=0
grep -q '^probe exit 0' <(tr -d '\r' <"$log") || { echo "the probe did not finish cleanly"; failed=1; }
grep -q '^FAIL' <(tr -d '\r' <"$log") && failed=1
for check in "${expected[@]}"; do
    grep -qx "ok $check" <(tr -d '\r' <"$log") || { echo "missing: ok $check"; failed=1; }
done
if [ "$failed" -ne 0 ]; then
    echo "--- guest console ---"
    tr -d '\r' <"$log" | tail -40
fi
exit "$failed"

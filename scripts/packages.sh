# The Debian packages the build needs; sourced by the other scripts.
BUILD_PACKAGES=(cmake g++ make pkg-config qt6-base-dev fonts-dejavu-core)
# What the tests need beyond the build: an X server, a window manager and the tools that drive
# them for the end-to-end tests, with a session bus of their own, playerctl as the media-player
# client and the AT-SPI tree as a screen reader reads it; QEMU, busybox and cpio to boot
# Debian's kernel with its parallel-port drivers; the validators of the install tree; and what
# makes and installs the Debian package on a fresh Debian root.
TEST_PACKAGES=(xvfb xauth openbox wmctrl xdotool x11-utils fontconfig dbus playerctl
    at-spi2-core python3-pyatspi qemu-system-x86 busybox-static cpio
    desktop-file-utils appstream man-db dpkg-dev file debootstrap)

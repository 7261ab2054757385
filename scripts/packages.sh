# The Debian packages the build needs: build-essential, which dpkg-buildpackage asks for by name
# (g++, make and dpkg-dev come with it), and every name in debian/control's Build-Depends, the one
# list of them (debhelper-compat is debhelper's), those marked <!nocheck>, which only the tests
# need, in BUILD_TEST_PACKAGES; sourced by the other scripts.
build_depends() {
    sed -n '/^Build-Depends:/,/^[^ #]/{/^ /p}' "$(dirname "${BASH_SOURCE[0]}")/../debian/control" |
        grep "$@" '<!nocheck>' | sed -e 's/[(<\[].*//' -e 's/[ ,]//g' -e 's/^debhelper-compat$/debhelper/'
}
mapfile -t BUILD_PACKAGES < <(build_depends -v)
BUILD_PACKAGES+=(build-essential)
mapfile -t BUILD_TEST_PACKAGES < <(build_depends)
# What the tests need beyond the build and its test packages: an X server, the window managers
# of the desktops in use (openbox, Xfce's, KDE's and GNOME's), weston with XWayland and Qt's
# Wayland plugin for the Wayland sessions, sway, whose focus follows activation tokens, with
# foot as another program's window, and jq for sway's tree, and the tools that drive and inspect
# them for the end-to-end tests, with a session bus of their own, playerctl as the media-player
# client and the AT-SPI tree as a screen reader reads it; QEMU, busybox and cpio to boot
# Debian's kernel with its parallel-port drivers; the validators of the install tree; what
# checks the Debian package (lintian), tests it installed in a fresh Debian root (debootstrap,
# autopkgtest) and builds it twice under varied conditions (reprotest, with disorderfs for the
# file order and faketime for the clock); the locales for the unit tests' German runs; and
# strace, through which a unit test sees the calls a save makes of the kernel.
TEST_PACKAGES=("${BUILD_TEST_PACKAGES[@]}" xvfb xauth openbox xfwm4 kwin-x11 mutter weston
    xwayland qt6-wayland sway foot jq wmctrl xdotool x11-utils fontconfig dbus playerctl
    at-spi2-core python3-pyatspi qemu-system-x86 busybox-static cpio desktop-file-utils appstream
    man-db file git lintian debootstrap autopkgtest reprotest disorderfs faketime locales procps
    strace)
# What the format check needs: clang-format for the C and C++ files, cmake-format for the CMake
# files, and git for the list of both.
FORMAT_PACKAGES=(clang-format cmake-format git)

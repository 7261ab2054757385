# The Debian packages the build needs, rsvg-convert among them for the icon's PNG sizes, libxcb's
# headers for the look for an X display before the toolkit starts, and the SVG plugins that draw
# the window's icon when the panel is built; sourced by the other scripts.
BUILD_PACKAGES=(cmake g++ make pkg-config qt6-base-dev libxcb1-dev fonts-dejavu-core libqt6svg6
    librsvg2-bin)
# What the tests need beyond the build: an X server, the window managers of the desktops in use
# (openbox, Xfce's, KDE's and GNOME's), weston with XWayland and Qt's Wayland plugin for the
# Wayland sessions, sway, whose focus follows activation tokens, with foot as another program's
# window, jq for sway's tree, and the Wayland client library and protocols for the test client
# that asks sway for a token, and the tools that drive and inspect them for the
# end-to-end tests, with a session bus of their own, playerctl as the media-player client and the
# AT-SPI tree as a screen reader reads it, and libSM and libICE for
# the session manager that logs the panel out (a test helper, built with the tests); QEMU,
# busybox and cpio to boot Debian's kernel with its parallel-port drivers; the validators of the
# install tree; what makes, checks and installs the Debian package on a fresh Debian root; the
# locales for the unit tests' German runs; and strace, through which a unit test sees the calls a
# save makes of the kernel.
TEST_PACKAGES=(xvfb xauth openbox xfwm4 kwin-x11 mutter weston xwayland qt6-wayland sway foot jq
    libwayland-dev wayland-protocols wmctrl xdotool x11-utils fontconfig dbus playerctl
    at-spi2-core python3-pyatspi qemu-system-x86 busybox-static cpio desktop-file-utils appstream
    man-db dpkg-dev file git lintian debootstrap locales procps libsm-dev libice-dev strace)
# What the format check needs: clang-format for the C and C++ files, cmake-format for the CMake
# files, and git for the list of both.
FORMAT_PACKAGES=(clang-format cmake-format git)

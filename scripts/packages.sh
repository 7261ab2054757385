# The Debian packages the build needs; sourced by the other scripts.
BUILD_PACKAGES=(cmake g++ make pkg-config qt6-base-dev fonts-dejavu-core)
# What the tests need beyond the build: an X server and a window manager for the end-to-end
# tests, and a user to drop to for the permission cases.
TEST_PACKAGES=(xvfb xauth openbox wmctrl xdotool x11-utils passwd)

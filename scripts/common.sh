# Shared by run.sh and test.sh: install what the project needs, then configure and build.
# Sourced, not run.
# shellcheck shell=bash

VFU_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VFU_BUILD="$VFU_ROOT/build"

# Debian packages the build, the program and the tests need.
VFU_PACKAGES=(
    build-essential cmake
    qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite libqt5sql5-psql libqt5svg5 qttools5-dev-tools qttranslations5-l10n
    dfu-util python3
    postgresql-15 openssl # the central store's tests: a server of their own, with TLS
    umockdev libumockdev-dev
    libusb-1.0-0-dev
    xvfb xauth x11-apps imagemagick
    openbox wmctrl xdotool
    dbus at-spi2-core gir1.2-atspi-2.0 python3-gi x11-utils python3-jsonschema
    desktop-file-utils appstream
    lintian man-db groff-base
    clang-14 libclang-rt-14-dev
    clang-format shellcheck clang-tidy # the style checks (tests/style, scripts/tidy.sh)
    libqt5charts5-dev libqt5svg5-dev chromium # vfu report's charts, and the browser its tests read them with
)

# vfu_install_packages [package...]: installs those of the packages (VFU_PACKAGES by default)
# that are missing.
# shellcheck disable=SC2120 # the packages are optional: without them, every package
vfu_install_packages() {
    local wanted=("$@")
    [ $# -gt 0 ] || wanted=("${VFU_PACKAGES[@]}")
    local missing=()
    local pkg
    for pkg in "${wanted[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}

# vfu_build [target...]: configures build/ when needed and builds the targets (all by default).
# shellcheck disable=SC2120 # the targets are optional: without them, every target
vfu_build() {
    local jobs
    jobs=$(nproc 2>/dev/null || echo 2)
    if [ ! -f "$VFU_BUILD/CMakeCache.txt" ]; then
        cmake -S "$VFU_ROOT" -B "$VFU_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVFU_WERROR=ON
    fi
    local targets=()
    [ $# -gt 0 ] && targets=(--target "$@")
    cmake --build "$VFU_BUILD" -j "$jobs" "${targets[@]}"
}

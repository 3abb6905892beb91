#!/usr/bin/env bash
# Builds the Debian package of the program and prints the path of the .deb as its last line.
#   scripts/package.sh [BUILD_DIR]      (default: build-package/ in the source tree)
# A release build with the prefix /usr whose programs run the installed simulator
# (VFU_INSTALLED_SIMULATOR). Only the window program and vfu are built, not the tests: the install step does
# not wait for every target (CMAKE_SKIP_INSTALL_ALL_DEPENDENCY).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build_dir=${1:-$VFU_ROOT/build-package}

vfu_install_packages

cmake -S "$VFU_ROOT" -B "$build_dir" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX=/usr \
    -DVFU_INSTALLED_SIMULATOR=ON \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >&2
cmake --build "$build_dir" --target vantelo-firmware-upgrade vfu -j "$(nproc 2>/dev/null || echo 2)" >&2

# Only this build's package is reported: an older one in the folder must not stand in for it.
rm -f "$build_dir"/vantelo-firmware-upgrade_*.deb
(cd "$build_dir" && cpack -G DEB >&2)

shopt -s nullglob
debs=("$build_dir"/vantelo-firmware-upgrade_*.deb)
if [ ${#debs[@]} -ne 1 ]; then
    echo "package.sh: expected one .deb in $build_dir, found ${#debs[@]}" >&2
    exit 1
fi
echo "${debs[0]}"

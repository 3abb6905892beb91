#!/usr/bin/env bash
# Performance benchmark: builds a release tree into bench/build/ and prints, in one run, each
# figure of the program beside its reference (a minimal Qt Widgets program, or the same
# dfu-util commands run by a bare loop) and their ratio. Not part of the test suite.
#
#   bench/run.sh                         # everything, a few minutes
#   bench/run.sh --only startup,idle     # a part: startup, idle, appearance, upgrade, units
#   bench/run.sh --runs 9 --idle-seconds 60
#
# Needs: Qt 5 development files, dfu-util, python3, and for the latency and responsiveness
# parts umockdev (libumockdev-dev) for the emulated unit of tests/emulated_unit; for units per
# hour (bench/units_per_hour.py) libusb-1.0-0-dev for the state-folder bus's emulated libusb.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$here/build
release=$build/release
jobs=${BENCH_JOBS:-2}

mkdir -p "$build"
echo "== building the release tree in $release (-j$jobs)"
if [[ ! -f $release/CMakeCache.txt ]]; then
    cmake -S "$root" -B "$release" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_PROJECT_VanteloFirmwareUpgrade_INCLUDE="$here/probe/hook.cmake" >"$build/configure.log"
fi
cmake --build "$release" -j"$jobs" --target vantelo-firmware-upgrade vfu_bench_probe record_bench report_bench vfu >"$build/build.log"

# The emulated unit lives with the tests; without it the latency and responsiveness parts
# are left out and the run says so.
emulator=$release/tests/emulated_unit/dfu_unit_emulator
if ! cmake --build "$release" -j"$jobs" --target dfu_unit_emulator >>"$build/build.log" 2>&1; then
    echo "   (the emulated unit did not build; see $build/build.log)"
    emulator=
fi

# Units per hour: the state-folder bus, its libusb and vfu (bench/units_per_hour.py).
if ! cmake --build "$release" -j"$jobs" --target usb_state_bus emulated_libusb vfu \
        >>"$build/build.log" 2>&1; then
    echo "   (the state-folder bus or vfu did not build; see $build/build.log)"
fi

if [[ ! -f $build/minimal/CMakeCache.txt ]]; then
    cmake -S "$here/minimal" -B "$build/minimal" -DCMAKE_BUILD_TYPE=Release >>"$build/configure.log"
fi
cmake --build "$build/minimal" -j"$jobs" >>"$build/build.log"

exec python3 "$here/measure.py" \
    --program "$release/vantelo-firmware-upgrade" \
    --probe "$release/vfu_bench_probe" \
    --minimal "$build/minimal/minimal_widgets" \
    --fair-floor "$build/minimal/fair_floor" \
    --emulator "$emulator" \
    --dfu-util "$(command -v dfu-util || echo /usr/bin/dfu-util)" \
    --firmware "$root/resources/firmware.bin" \
    --old-firmware "$root/simulator/old_firmware.bin" \
    --build-tree "$release" \
    "$@"

#!/usr/bin/env bash
# Cross-builds the Windows program on Debian and collects it as a portable folder and zip:
#   scripts/build-windows.sh          # build, then dist/vantelo-firmware-upgrade-<version>-win64.zip
#   scripts/build-windows.sh --test   # the same, then the cross-built tests under Wine
#   scripts/build-windows.sh --test-only  # the tests under Wine of an earlier build
# SQLite, OpenSSL, libpq, Qt 5.15.8 (qtbase, then Qt Svg and Qt Charts), libusb and dfu-util are
# built from Debian's source packages once into a cache outside the checkout and reused while
# their versions and options stay the same.
# Prints how long each stage took.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$VFU_ROOT/scripts/windows/settings.sh"
source "$VFU_ROOT/scripts/windows/cache.sh"
source "$VFU_ROOT/scripts/windows/third_party.sh"
source "$VFU_ROOT/scripts/windows/program.sh"
source "$VFU_ROOT/scripts/windows/packaging.sh"
source "$VFU_ROOT/scripts/windows/wine.sh"

WIN_STAGE_TIMES=()

# win_stage <title> <function>: runs one stage and notes how long it took.
win_stage() {
    local title=$1 started=$SECONDS
    echo "== $title"
    "$2"
    WIN_STAGE_TIMES+=("$(printf '%-26s %4d s' "$title" $((SECONDS - started)))")
}

win_report_times() {
    echo "build-windows.sh: stages"
    printf '  %s\n' "${WIN_STAGE_TIMES[@]}"
    echo "  total                      $(printf '%4d' "$SECONDS") s"
}

run_tests=0
build=1
for arg in "$@"; do
    case $arg in
    --test) run_tests=1 ;;
    --test-only) run_tests=1 build=0 ;;
    *)
        echo "usage: $0 [--test | --test-only]" >&2
        exit 2
        ;;
    esac
done

if [ $build -eq 1 ]; then
    win_stage "packages" win_install_packages
    win_stage "source packages" win_fetch_sources
    win_stage "SQLite $WIN_SQLITE_VERSION" win_build_sqlite
    win_stage "OpenSSL $WIN_OPENSSL_VERSION" win_build_openssl
    win_stage "libpq $WIN_POSTGRESQL_VERSION" win_build_libpq
    win_stage "Qt $WIN_QT_VERSION" win_build_qt
    win_stage "Qt Svg and Charts" win_build_qt_extras
    win_stage "libusb and dfu-util" win_build_dfu_util
    win_stage "signed dfu-util" win_sign_dfu_util
    win_stage "program" win_build_program
    win_stage "portable folder and zip" win_collect_dist
    win_stage "setup" win_build_setup
elif [ ! -f "$WIN_BUILD/CTestTestfile.cmake" ]; then
    echo "build-windows.sh: no Windows build in $WIN_BUILD to test; run it without --test-only first" >&2
    exit 1
fi
[ $run_tests -eq 0 ] || win_stage "tests under Wine" win_run_tests
[ $run_tests -eq 0 ] || win_stage "setup tests under Wine" win_run_setup_tests
win_report_times

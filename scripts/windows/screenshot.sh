#!/usr/bin/env bash
# Shows the cross-built Windows program under Wine (Qt's windows platform) in an X server of its
# own and saves a screenshot of the screen, to compare with the Linux window:
#   scripts/windows/screenshot.sh [PNG] [program options...]
# Run scripts/build-windows.sh first. Default PNG: build-win64/windows-window.png.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../common.sh"
source "$VFU_ROOT/scripts/windows/settings.sh"
source "$VFU_ROOT/scripts/windows/wine.sh"

out=${1:-$WIN_BUILD/windows-window.png}
[ $# -gt 0 ] && shift
win_wine_env
# shellcheck disable=SC2016 # the script is for the inner bash, which expands it
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    out=$1; shift
    openbox >/dev/null 2>&1 &
    sleep 1
    wine "$@" &
    sleep 15
    import -window root "$out"
    wineserver -k' screenshot "$out" "$WIN_BUILD/vantelo-firmware-upgrade.exe" "$@"
echo "$out"

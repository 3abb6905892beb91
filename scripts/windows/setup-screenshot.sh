#!/usr/bin/env bash
# Shows the setup's first page under Wine in an X server of its own and saves a screenshot:
#   scripts/windows/setup-screenshot.sh [PNG]
# Run scripts/build-windows.sh first. Default PNG: build-win64/windows-setup.png. Nothing is
# installed: the setup is ended on its first page.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../common.sh"
source "$VFU_ROOT/scripts/windows/settings.sh"
source "$VFU_ROOT/scripts/windows/wine.sh"

out=${1:-$WIN_BUILD/windows-setup.png}
setup=$WIN_SETUP
[ -f "$setup" ] || { echo "no setup: run scripts/build-windows.sh first" >&2; exit 1; }
win_wine_env
# shellcheck disable=SC2016 # the script is for the inner bash, which expands it
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    out=$1 setup=$2
    openbox >/dev/null 2>&1 &
    sleep 1
    wine "$setup" &
    sleep 10
    import -window root "$out"
    wineserver -k' screenshot "$out" "$setup"
echo "$out"

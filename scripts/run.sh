#!/usr/bin/env bash
# Builds the program when needed and starts it with the given arguments.
#   scripts/run.sh -s      the simulator, with a unit that holds older firmware
#   scripts/run.sh -s -l   the same, with the log window (Ctrl-L)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

vfu_install_packages
vfu_build vantelo-firmware-upgrade

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set):" \
        "starting on Qt's offscreen platform." >&2
    export QT_QPA_PLATFORM=offscreen
fi
exec "$VFU_BUILD/vantelo-firmware-upgrade" "$@"

#!/usr/bin/env bash
# Runs an end-to-end test program in its own Xvfb server at a given DPI, with fresh temporary,
# runtime and simulator folders, and checks that the program left no working directory behind.
#   run_in_xvfb.sh <dpi> <screen WxH> <shot dir> <program> [args...]
set -euo pipefail
dpi=$1 screen=$2 shots=$3
shift 3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime" "$scratch/tmp" "$scratch/simulator"
export XDG_RUNTIME_DIR="$scratch/runtime"
export TMPDIR="$scratch/tmp"
export DFU_SIMULATOR_STATE="$scratch/simulator"
export QT_FONT_DPI=$dpi
export E2E_SHOT_DIR=$shots
unset QT_QPA_PLATFORM

status=0
xvfb-run -a -s "-screen 0 ${screen}x24 -dpi $dpi" "$@" || status=$?

left=$(find "$TMPDIR" -maxdepth 1 -name 'upgrade_*' | head -n 5)
if [ -n "$left" ]; then
    echo "Working directory left behind: $left" >&2
    status=1
fi
exit $status

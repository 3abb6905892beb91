#!/usr/bin/env bash
# vfu on a terminal: the result word in colour, none with NO_COLOR, and no cursor or colour
# sequence at all for a terminal that calls itself dumb. script(1) gives vfu a pseudo-terminal;
# the simulator holds a unit with the carried firmware, which verify reads back.
#   vfu_terminal_test.sh VFU SIMULATOR_SCRIPT
set -uo pipefail
vfu=$1 simulator=$2
source "$(dirname "${BASH_SOURCE[0]}")/../support/shell_checks.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime"
export DFU_SIMULATOR_STATE="$scratch/state" XDG_RUNTIME_DIR="$scratch/runtime"
bash "$simulator" --dfu-util-command setup_prepared_config current_firmware >/dev/null

# on_terminal TERM [env options and VAR=value...]: what vfu -s verify --all writes to a terminal.
on_terminal() {
    local term=$1
    shift
    env "$@" TERM="$term" script -qec "'$vfu' -s verify --all" /dev/null
}

esc=$'\033'
coloured=$(on_terminal xterm -u NO_COLOR)
check "a terminal shows the result in green" grep -qF "${esc}[32mverified${esc}[0m" <<<"$coloured"
plain=$(on_terminal xterm NO_COLOR=1)
check "NO_COLOR: the result without colour" grep -qE "  verified  [0-9.]+ s" <<<"$plain"
# shellcheck disable=SC2016 # the inner bash expands its arguments
check "NO_COLOR: no colour sequence" bash -c '! grep -q "\[3[0-9]m" <<<"$1"' _ "$plain"
dumb=$(on_terminal dumb -u NO_COLOR)
check "TERM=dumb: plain result line" grep -qE "  verified  [0-9.]+ s" <<<"$dumb"
# shellcheck disable=SC2016 # the inner bash expands its arguments
check "TERM=dumb: no escape sequence at all" bash -c '! grep -qF "$2" <<<"$1"' _ "$dumb" "$esc"
finish_checks

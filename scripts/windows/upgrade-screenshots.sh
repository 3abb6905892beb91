#!/usr/bin/env bash
# Shows the Windows program under Wine (Qt's windows platform, in an X server of its own)
# upgrading an emulated unit, and saves a screenshot when it has found the unit with older
# firmware (B2) and when the upgrade is done (B6):
#   scripts/windows/upgrade-screenshots.sh [FOLDER]
# The program is the test build with a remote control, whose dfu-util.exe is built from the
# same source against the emulated libusb (tests/program_runs). Run
# scripts/build-windows.sh first. Default FOLDER: build-win64. The program's log goes to
# FOLDER/windows-upgrade-log.txt.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../common.sh"
source "$VFU_ROOT/scripts/windows/settings.sh"
source "$VFU_ROOT/scripts/windows/wine.sh"

mkdir -p "${1:-$WIN_BUILD}"
out=$(cd "${1:-$WIN_BUILD}" && pwd)
win_wine_env
export BUS_EXE="$WIN_BUILD/tests/emulated_unit/usb_state_bus.exe"
export PROGRAM_EXE="$WIN_BUILD/tests/program_runs/vantelo-firmware-upgrade-remote.exe"
export OLD_FIRMWARE="$VFU_ROOT/simulator/old_firmware.bin"
# shellcheck disable=SC2016 # the script is for the inner bash, which expands it
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -euo pipefail
    out=$1
    pipes=$(mktemp -d)
    trap "wineserver -k || true; rm -rf $pipes" EXIT
    mkfifo "$pipes/bus-in" "$pipes/bus-out" "$pipes/program-in" "$pipes/program-out"
    openbox >/dev/null 2>&1 &
    sleep 1

    wine "$BUS_EXE" --otp-type 43 --flash "$OLD_FIRMWARE" <"$pipes/bus-in" >"$pipes/bus-out" &
    exec 3>"$pipes/bus-in" 4<"$pipes/bus-out"
    read -r ready <&4
    export "${ready%$'\''\r'\''}" # the bus folder, for dfu-util.exe

    wine "$PROGRAM_EXE" -l <"$pipes/program-in" >"$pipes/program-out" \
        2>"$out/windows-upgrade-log.txt" &
    exec 5>"$pipes/program-in" 6<"$pipes/program-out"
    # wait_for <prefix>: until the program shows a snapshot that begins so.
    wait_for() {
        local line
        while read -r -t 300 line <&6; do
            [[ ${line%$'\''\r'\''} == "snapshot $1"* ]] && { echo "${line%$'\''\r'\''}"; return 0; }
        done
        echo "upgrade-screenshots.sh: no \"$1\" from the program" >&2
        return 1
    }
    wait_for "DifferingRevision: "
    sleep 2
    import -window root "$out/windows-B2.png"
    echo click >&5
    wait_for "FwMatches: "
    sleep 2
    import -window root "$out/windows-B6.png"
    echo "key Q" >&5
    echo quit >&3
    sleep 3 # the program ends; the trap ends Wine and with it openbox
' screenshots "$out"
echo "$out/windows-B2.png"
echo "$out/windows-B6.png"

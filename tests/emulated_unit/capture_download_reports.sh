#!/usr/bin/env bash
# Captures what the real dfu-util prints when the program downloads firmware, one run per case,
# against the emulated unit on umockdev's test bed. Each case NAME gives NAME.stdout and
# NAME.stderr (the bytes as the tool wrote them) and NAME.exit (its exit code). The unit starts
# with simulator/old_firmware.bin in its flash; the tool is asked exactly as the program asks it
# (dfu/command_table.cpp, with the unit's serial after the vendor as process_runner.cpp puts it).
#
# Usage: capture_download_reports.sh BUILD_DIR [OUTPUT_DIR]
#   OUTPUT_DIR defaults to tests/dfu/download_reports. DFU_UTIL names another tool than the
#   one the build was configured with.
#
# The folder the image lies in is a temporary one; where the tool prints it, it is written as
# <work>. What each case leaves on the unit is printed one line per case: the captures' README
# says the same.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR [OUTPUT_DIR]}" && pwd)
out=${2:-$root/tests/dfu/download_reports}
mkdir -p "$out"
out=$(cd "$out" && pwd)

cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
emulator=$build/tests/emulated_unit/dfu_unit_emulator
preload=$(cached VFU_UMOCKDEV_PRELOAD)
dfu_util=${DFU_UTIL:-$(cached VFU_DFU_UTIL)}
for needed in "$emulator" "$preload" "$dfu_util"; do
    [ -e "$needed" ] || { echo "$0: $needed is missing (build dfu_unit_emulator first)" >&2; exit 1; }
done

serial=3276365E3336
transfer=2048 # the unit's wTransferSize: one written block
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/resources/firmware.bin" "$work/firmware.bin"
cp "$root/simulator/old_firmware.bin" "$work/old.bin"
image_size=$(stat -c %s "$work/firmware.bin")
blocks=$(((image_size + transfer - 1) / transfer))
head -c "$image_size" /dev/zero | tr '\0' '\377' >"$work/erased.bin"

bus_start() {
    coproc BUS { exec "$emulator" --serial "$serial" --flash "$work/old.bin" "$@"; }
    local ready
    read -r ready <&"${BUS[0]}"
    bed=${ready#UMOCKDEV_DIR=}
    [ "$bed" != "$ready" ] || { echo "$0: the emulator did not come up" >&2; exit 1; }
}

# bus COMMAND...: one command to the emulator; its answer in $answer.
bus() {
    printf '%s\n' "$*" >&"${BUS[1]}"
    read -r answer <&"${BUS[0]}"
}

bus_stop() {
    local pid=$BUS_PID
    bus quit
    wait "$pid" || true
}

# field NAME: one field of the last status answer.
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$answer"; }

# What the first bytes of flash, as long as the image, hold: per block new, old or erased.
flash_summary() {
    bus dump-flash "$work/dump.bin" "$image_size"
    if cmp -s "$work/dump.bin" "$work/firmware.bin"; then
        echo "whole new image"
        return
    fi
    if cmp -s "$work/dump.bin" "$work/old.bin"; then
        echo "untouched old image"
        return
    fi
    # A block that two of them share (the images end in the same FF padding) goes with the
    # blocks before it.
    local block kind matches last="" from=0 parts=() at candidate
    for ((block = 0; block <= blocks; block++)); do
        at=$((block * transfer))
        matches=()
        for candidate in firmware:new old:old erased:erased; do
            if ((block < blocks)) &&
                cmp -s -n "$transfer" -i "$at:$at" "$work/dump.bin" "$work/${candidate%%:*}.bin"; then
                matches+=("${candidate#*:}")
            fi
        done
        kind=${matches[0]:-other}
        ((block < blocks)) || kind=end
        [[ " ${matches[*]} " != *" $last "* ]] || kind=$last
        if [ "$kind" != "$last" ]; then
            [ -z "$last" ] || parts+=("$last $from-$((at - 1))")
            last=$kind
            from=$at
        fi
    done
    parts[-1]=${parts[-1]%-*}-$((image_size - 1))
    local joined
    printf -v joined '%s, ' "${parts[@]}"
    echo "${joined%, }"
}

# reached WHAT FILE: whether the tool's progress line WHAT got to 100%. grep reads to the end:
# one that quit at the first match would fail the pipe.
reached() {
    if tr '\r' '\n' <"$2" | grep -a "^$1[[:space:]]*\[=*\] 100%" >/dev/null; then
        echo yes
    else
        echo no
    fi
}

# capture NAME "START OPTIONS" "SETUP COMMANDS;..." [IMAGE]
capture() {
    local name=$1 options=$2 setup=$3 image=${4:-$work/firmware.bin}
    # shellcheck disable=SC2086 # the options are words
    bus_start $options
    local command commands
    IFS=';' read -ra commands <<<"$setup"
    for command in "${commands[@]}"; do
        [ -z "$command" ] && continue
        bus "$command"
        [[ $answer == ok* ]] || { echo "$0: $name: $command: $answer" >&2; exit 1; }
    done
    bus status
    local before_present before_devnum
    before_present=$(field present)
    before_devnum=$(field devnum)

    local status=0
    (cd "$work" && env UMOCKDEV_DIR="$bed" LD_PRELOAD="$preload" "$dfu_util" \
        -d 0483 -S "$serial" -a 0 -s 0x08000000:leave -D "$image" \
        >"$out/$name.stdout" 2>"$out/$name.stderr") || status=$?
    echo "$status" >"$out/$name.exit"
    sed -i "s|$work|<work>|g" "$out/$name.stdout" "$out/$name.stderr"

    local back
    if [ "$before_present" = 0 ]; then
        back="not on the bus"
    else
        bus wait-present 3000
        if [[ $answer != ok* ]]; then
            back="did not come back"
        elif [ "${answer#ok devnum=}" = "$before_devnum" ]; then
            back="stayed on the bus"
        else
            back="came back"
        fi
    fi
    echo "$name: exit $status; flash: $(flash_summary); unit: $back;" \
        "Erase 100%: $(reached Erase "$out/$name.stdout");" \
        "Download 100%: $(reached Download "$out/$name.stdout")"
    bus_stop
}

capture complete "" ""
capture reset_on_leave "--reset-on-leave" ""
capture error_state "--error-state" ""
capture no_return "" "fault no-return"
capture vanish_on_leave "" "fault vanish-on-leave"
capture unplug_during_write "" "fault unplug-after-blocks 10"
capture unplug_during_write_late "" "fault unplug-after-blocks $((blocks - 2))"
capture unplug_during_erase "" "fault unplug-after-erases 2"
capture write_error "" "fault write-error"
capture stall_download "" "fault stall-download"
capture erase_status_error "" "fault erase-status-error"
capture erase_status_error_third "" "fault erase-status-error 3"
capture no_device "--unplugged" ""
capture two_units_same_serial "--units 2" ""
capture image_missing "" "" "$work/missing.bin"

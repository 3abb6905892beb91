#!/usr/bin/env bash
#
# Stands in for dfu-util in simulator mode: simulated Z4 Glint units in their DfuSe
# bootloader (0483:df11, release 2200), with an OTP area and a flash each.
#
#   dfu-util_simulator.sh --dfu-util-command <sub-command> [--fast-progress] <dfu-util args...>
#
# Sub-commands: version, list, upload_OTP, upload_FW, upload_option_bytes, download_FW,
# setup_prepared_config NAME.
# The dfu-util arguments are read as dfu-util reads them ("-s", "-U", "-D"); the output, the
# files written and the exit codes follow dfu-util 0.11.
#
# The simulated units live in the folder named by DFU_SIMULATOR_STATE (default: a per-user
# folder under the temporary directory), so they last from one run to the next:
#   lock                 flock(1) lock file; every run holds it while it reads or changes state
#   situation            the prepared situation last set up; missing means none yet
#   faults/<name>        fault flags of the situation (see below)
#   units/<n>/serial     the unit's USB serial number
#   units/<n>/otp.bin    its 512-byte OTP area
#   units/<n>/flash.bin  its 1 MiB flash, from 0x08000000
#   units/<n>/plugged    present while the unit is connected
#   units/<n>/back_at    while the unit restarts: the time (microseconds) at which it returns
#
# When nothing has been set up the situation is "old_firmware". DFU_SIMULATOR_FIRMWARE names
# the image of "current_firmware" (default: the carried resources/firmware.bin);
# DFU_SIMULATOR_RESTART_MS sets how long a unit is away while it restarts after a download.

set -u

SCRIPT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)" || exit 70
readonly SCRIPT_DIR
readonly STATE="${DFU_SIMULATOR_STATE:-${TMPDIR:-/tmp}/dfu-util-simulator-$(id -u)}"
readonly OLD_IMAGE="$SCRIPT_DIR/old_firmware.bin"
readonly CURRENT_IMAGE="${DFU_SIMULATOR_FIRMWARE:-$SCRIPT_DIR/../resources/firmware.bin}"

readonly OTP_SIZE=512
readonly FLASH_SIZE=1048576       # 04*016K, 01*064K, 07*128K
readonly FIRST_SECTOR_SIZE=16384
readonly FLASH_START=0x08000000
readonly SERIALS=(3276365E3336 2058327A4B31)
readonly FOREIGN_SERIAL=8D7A1C3B5501

# sysexits.h codes, as dfu-util uses them
readonly EX_USAGE=64
readonly EX_NOINPUT=66
readonly EX_SOFTWARE=70
readonly EX_CANTCREAT=73
readonly EX_IOERR=74

readonly BANNER='dfu-util 0.11

Copyright 2005-2009 Weston Schmidt, Harald Welte and OpenMoko Inc.
Copyright 2010-2021 Tormod Volden and Stefan Schmidt
This program is Free Software and has ABSOLUTELY NO WARRANTY
Please report bugs to http://sourceforge.net/p/dfu-util/tickets/

'

readonly SITUATIONS="no_device old_firmware current_firmware blank_otp other_product unknown_type
product_mismatch no_firmware_block two_units bad_listing otp_upload_fails verify_fails
download_fails interrupted_download no_permission another_dfu_device unplug plug"

# The interface names of the four alternate settings, alt 0 to 3.
readonly ALT_NAMES=(
    "@Internal Flash  /0x08000000/04*016Kg,01*064Kg,07*128Kg"
    "@Option Bytes  /0x1FFFC000/01*016 e"
    "@OTP Memory /0x1FFF7800/01*512 e,01*016 e"
    "@Device Feature/0xFFFF0000/01*004 e"
)

fast_progress=0

# ---------------------------------------------------------------- helpers

# dfu-util writes its errors as "dfu-util: <text>" on standard error.
fail()
{
    local code=$1
    shift
    printf 'dfu-util: %s\n' "$*" >&2
    exit "$code"
}

now_us()
{
    local t=${EPOCHREALTIME//[!0-9]/}
    echo $((10#$t))
}

# Writes count bytes of 0xFF (erased flash, unwritten OTP) to standard output.
ff_bytes()
{
    head -c "$1" /dev/zero | tr '\0' '\377'
}

# The \ooo escapes that printf turns into the byte with the given value.
byte_escape()
{
    printf '\\%03o' "$1"
}

# Overwrites bytes in place: patch_file FILE OFFSET ESCAPES (printf escapes, e.g. '\003').
patch_file()
{
    # shellcheck disable=SC2059 # the escapes are the point
    printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# Offset of the first occurrence of four bytes (hex, e.g. "12 47 23 01") within the first
# 2048 bytes of a file, or -1.
find_marker()
{
    local hex prefix
    hex=" $(od -An -v -tx1 -N2048 "$1" | tr -s ' \n' '  ')"
    hex=${hex%% }
    case $hex in
    *" $2"*) ;;
    *)
        echo -1
        return
        ;;
    esac
    prefix=${hex%%" $2"*}
    echo $((${#prefix} / 3))
}

# Copies an image to a flash file, padded with erased bytes to the flash size.
write_flash()
{
    local image=$1 flash=$2 size
    size=$(stat -c %s "$image") || return 1
    {
        head -c "$FLASH_SIZE" "$image"
        if ((size < FLASH_SIZE)); then
            ff_bytes $((FLASH_SIZE - size))
        fi
    } >"$flash.new" && mv -f "$flash.new" "$flash"
}

# An OTP area holding one record at offset 0: marker 0x01234711, the type byte, extra FF FF FF.
write_otp()
{
    local type=$1 otp=$2
    {
        printf '\021\107\043\001'
        # shellcheck disable=SC2059
        printf "$(byte_escape "$type")"
        ff_bytes $((OTP_SIZE - 5))
    } >"$otp"
}

# ---------------------------------------------------------------- state

lock_state()
{
    # Only the state folder itself is private; its parents are the system's.
    # shellcheck disable=SC2174
    if ! mkdir -p -m 700 "$STATE" 2>/dev/null; then
        fail "$EX_SOFTWARE" "Cannot use the simulator state folder $STATE"
    fi
    exec 9>>"$STATE/lock" || fail "$EX_SOFTWARE" "Cannot open $STATE/lock"
    flock 9
    if [[ ! -f $STATE/situation ]]; then
        prepare_situation old_firmware || exit $?
    fi
}

unlock_state()
{
    flock -u 9
}

has_fault()
{
    [[ -e $STATE/faults/$1 ]]
}

# The unit folders in order, one per line.
all_units()
{
    local dir
    for dir in "$STATE"/units/*/; do
        [[ -d $dir ]] && echo "${dir%/}"
    done
}

# True when the unit is connected and not restarting; a finished restart is cleared here.
unit_available()
{
    local unit=$1 back_at
    [[ -e $unit/plugged ]] || return 1
    if [[ -f $unit/back_at ]]; then
        back_at=$(<"$unit/back_at")
        if (($(now_us) < back_at)); then
            return 1
        fi
        rm -f "$unit/back_at"
    fi
    return 0
}

available_units()
{
    local unit
    while IFS= read -r unit; do
        unit_available "$unit" && echo "$unit"
    done < <(all_units)
}

# Without permission, dfu-util says for every unit it finds that it cannot open it.
deny_access()
{
    local unit index=0
    while IFS= read -r unit; do
        printf 'dfu-util: Cannot open DFU device 0483:df11 found on devnum %u (LIBUSB_ERROR_ACCESS)\n' \
            $((7 + index)) >&2
        index=$((index + 1))
    done < <(available_units)
}

# Sets UNIT to the one unit a transfer talks to, or fails as dfu-util does. "-S" picks the
# unit by its serial; without it, the DFU device of another vendor counts as well.
select_unit()
{
    local units=() unit foreign=0
    if has_fault no_permission; then
        deny_access
        fail "$EX_IOERR" "No DFU capable USB device available"
    fi
    mapfile -t units < <(available_units)
    if [[ -n $opt_S ]]; then
        for unit in "${units[@]}"; do
            if [[ $(<"$unit/serial") == "$opt_S" ]]; then
                UNIT=$unit
                return 0
            fi
        done
        fail "$EX_IOERR" "No DFU capable USB device available"
    fi
    has_fault another_dfu_device && foreign=1
    if ((${#units[@]} == 0)); then
        fail "$EX_IOERR" "No DFU capable USB device available"
    fi
    if ((${#units[@]} + foreign > 1)); then
        fail "$EX_IOERR" "More than one DFU capable USB device found! Try \`--list' and" \
            "specify the serial number or disconnect all but one device"
    fi
    UNIT=${units[0]}
}

# Makes a unit leave the bus for its restart: about 3 s, 0.5 s with fast progress, or
# DFU_SIMULATOR_RESTART_MS when set (tests that must see the unit gone use a longer pause).
start_restart()
{
    local ms=3000
    ((fast_progress)) && ms=500
    if [[ ${DFU_SIMULATOR_RESTART_MS-} =~ ^[0-9]+$ ]]; then
        ms=$((10#$DFU_SIMULATOR_RESTART_MS))
    fi
    echo $(($(now_us) + ms * 1000)) >"$1/back_at"
}

# ---------------------------------------------------------------- prepared situations

# new_unit DIR INDEX OTP_TYPE IMAGE: a connected unit; OTP_TYPE "blank" leaves the OTP unwritten.
new_unit()
{
    local dir=$1 index=$2 type=$3 image=$4
    mkdir -p "$dir" || return 1
    echo "${SERIALS[$index]}" >"$dir/serial"
    if [[ $type == blank ]]; then
        ff_bytes "$OTP_SIZE" >"$dir/otp.bin"
    else
        write_otp "$type" "$dir/otp.bin"
    fi
    write_flash "$image" "$dir/flash.bin" || return 1
    touch "$dir/plugged"
}

require_image()
{
    [[ -f $1 ]] || fail "$EX_NOINPUT" "Firmware image $1 is missing"
}

# Builds the units and fault flags of a situation in a fresh folder, then swaps it in, so a
# failure leaves the previous state as it was.
prepare_situation()
{
    local name=$1 build unit
    require_image "$OLD_IMAGE"
    [[ $name == current_firmware ]] && require_image "$CURRENT_IMAGE"
    build=$(mktemp -d "$STATE/build.XXXXXX") || fail "$EX_SOFTWARE" "Cannot write to $STATE"
    mkdir -p "$build/units" "$build/faults"
    unit="$build/units/1"

    case $name in
    old_firmware | no_device | bad_listing | otp_upload_fails | verify_fails | download_fails | \
        interrupted_download | no_permission | another_dfu_device)
        new_unit "$unit" 0 43 "$OLD_IMAGE"
        ;;
    current_firmware)
        new_unit "$unit" 0 43 "$CURRENT_IMAGE"
        ;;
    blank_otp) new_unit "$unit" 0 blank "$OLD_IMAGE" ;;
    other_product) new_unit "$unit" 0 3 "$OLD_IMAGE" ;;
    unknown_type) new_unit "$unit" 0 $((0x32)) "$OLD_IMAGE" ;;
    product_mismatch | no_firmware_block)
        new_unit "$unit" 0 43 "$OLD_IMAGE" &&
            prepare_block "$name" "$unit/flash.bin"
        ;;
    two_units)
        new_unit "$unit" 0 43 "$OLD_IMAGE"
        new_unit "$build/units/2" 1 43 "$OLD_IMAGE"
        ;;
    esac || {
        rm -rf "$build"
        fail "$EX_SOFTWARE" "Cannot set up $name in $STATE"
    }

    case $name in
    no_device) rm -f "$unit/plugged" ;;
    bad_listing | otp_upload_fails | verify_fails | download_fails | interrupted_download | \
        no_permission | another_dfu_device)
        touch "$build/faults/$name"
        ;;
    esac

    rm -rf "$STATE/units" "$STATE/faults"
    mv "$build/units" "$build/faults" "$STATE/"
    rm -rf "$build"
    echo "$name" >"$STATE/situation"
}

# The firmware block of the old image, changed for the situations that need it.
prepare_block()
{
    local begin end
    begin=$(find_marker "$2" "12 47 23 01")
    end=$(find_marker "$2" "13 47 23 01")
    ((begin >= 0 && end >= 0)) || return 1
    case $1 in
    product_mismatch)
        # The block names product 3 (K-10) while the OTP says 43.
        patch_file "$2" $((begin + 4)) '\003'
        ;;
    no_firmware_block)
        patch_file "$2" "$begin" '\377\377\377\377'
        patch_file "$2" "$end" '\377\377\377\377'
        ;;
    esac
}

set_plugged()
{
    local unit
    while IFS= read -r unit; do
        if (($1)); then
            touch "$unit/plugged"
        else
            rm -f "$unit/plugged" "$unit/back_at"
        fi
    done < <(all_units)
}

cmd_setup_prepared_config()
{
    local name=${1-}
    [[ -n $name ]] || fail "$EX_USAGE" "setup_prepared_config needs a situation name; known:" \
        "${SITUATIONS//$'\n'/ }"
    if [[ ! " ${SITUATIONS//$'\n'/ } " == *" $name "* ]]; then
        printf 'dfu-util_simulator: unknown situation "%s"; known: %s\n' "$name" \
            "${SITUATIONS//$'\n'/ }" >&2
        exit "$EX_USAGE"
    fi
    printf '%s' "$BANNER"
    lock_state
    case $name in
    unplug) set_plugged 0 ;;
    plug) set_plugged 1 ;;
    *) prepare_situation "$name" ;;
    esac
    echo "Simulator situation: $name"
}

# ---------------------------------------------------------------- dfu-util commands

cmd_list()
{
    local unit index=0 serial alt first_alt=3 units=()
    printf '%s' "$BANNER"
    lock_state
    mapfile -t units < <(available_units)
    # A broken descriptor set: one interface of the four is missing.
    has_fault bad_listing && first_alt=2
    if has_fault no_permission; then
        deny_access
        return 0
    fi
    for unit in "${units[@]}"; do
        serial=$(<"$unit/serial")
        for ((alt = first_alt; alt >= 0; alt--)); do
            printf 'Found DFU: [0483:df11] ver=2200, devnum=%u, cfg=1, intf=0, path="1-1.%u",' \
                $((7 + index)) $((4 + index))
            printf ' alt=%u, name="%s", serial="%s"\n' "$alt" "${ALT_NAMES[$alt]}" "$serial"
        done
        index=$((index + 1))
    done
    # A development board of another vendor, in its own DFU bootloader.
    if has_fault another_dfu_device; then
        printf 'Found DFU: [1d50:6017] ver=0100, devnum=%u, cfg=1, intf=0, path="1-1.%u",' \
            $((7 + index)) $((4 + index))
        printf ' alt=0, name="@Internal Flash  /0x08000000/64*002Kg", serial="%s"\n' \
            "$FOREIGN_SERIAL"
    fi
}

print_opening()
{
    local alt=$1
    printf '%s\n' "Opening DFU capable USB device..." \
        "Device ID 0483:df11" \
        "Device DFU version 011a" \
        "Claiming USB DFU Interface..." \
        "Setting Alternate Interface #$alt ..." \
        "Determining device status..." \
        "DFU state(2) = dfuIDLE, status(0) = No error condition is present" \
        "DFU mode device DFU version 011a" \
        "Device returned transfer size 2048" \
        "DfuSe interface name: \"${ALT_NAMES[$alt]}\""
}

# progress_bar DESC CURRENT MAX, in dfu-util's form.
progress_bar()
{
    local desc=$1 curr=$2 max=$3 filled bar
    ((max > 0)) || max=1
    filled=$((25 * curr / max))
    printf -v bar '%*s' "$filled" ''
    bar=${bar// /=}
    printf '\r%s\t[%-25s] %3d%% %12d bytes' "$desc" "$bar" $((100 * curr / max)) "$curr"
    ((filled == 25)) && printf '\n%s done.\n' "$desc"
    return 0
}

pause()
{
    ((fast_progress)) || sleep "$1"
}

# run_progress DESC SIZE STEPS STEP_SECONDS [STOP_AT_STEP]
run_progress()
{
    local desc=$1 size=$2 steps=$3 delay=$4 stop=${5:-$3} step
    for ((step = 0; step <= stop; step++)); do
        progress_bar "$desc" $((size * step / steps)) "$size"
        ((step < stop)) && pause "$delay"
    done
    return 0
}

# Reads "-s ADDRESS:LENGTH" and sets LENGTH; fails like dfu-util on a malformed value.
parse_length()
{
    local spec=$1 address rest len
    address=${spec%%:*}
    rest=${spec#*:}
    len=${rest%%:*}
    [[ $spec == *:* ]] || fail "$EX_USAGE" "Upload length missing in -s $spec"
    if [[ $len =~ ^[0-9]+$ ]]; then
        LENGTH=$((10#$len))
    elif [[ $len =~ ^0[xX][0-9a-fA-F]+$ ]]; then
        LENGTH=$((len))
    else
        fail "$EX_USAGE" "Invalid length in -s $spec"
    fi
    ADDRESS=$address
}

# Opens the upload file as dfu-util does: an existing file is refused.
create_upload_file()
{
    [[ -n $1 ]] || fail "$EX_USAGE" "Missing file name after -U"
    if [[ -e $1 || -L $1 ]]; then
        fail "$EX_CANTCREAT" "Cannot open file $1 for writing: File exists"
    fi
    : >"$1" 2>/dev/null || fail "$EX_CANTCREAT" "Cannot open file $1 for writing"
}

# A read-back of a whole image takes about a second, drawn in ten steps; the small reads of
# the identification are drawn at once.
finish_upload()
{
    local size
    size=$(stat -c %s "$1")
    if ((size > 2048)); then
        run_progress "Upload" "$size" 10 0.1
    else
        run_progress "Upload" "$size" 1 0
    fi
}

cmd_upload_OTP()
{
    local length=$OTP_SIZE
    printf '%s' "$BANNER"
    lock_state
    select_unit
    print_opening 2
    if has_fault otp_upload_fails; then
        printf '%s\n' "DfuSe command mode" "dfuERROR, status(10) = Device's firmware is corrupt."
        fail "$EX_IOERR" "Error during upload: LIBUSB_ERROR_PIPE"
    fi
    if [[ -n $opt_s ]]; then
        parse_length "$opt_s"
        length=$LENGTH
    fi
    create_upload_file "$opt_U"
    head -c "$length" "$UNIT/otp.bin" >"$opt_U"
    finish_upload "$opt_U"
}

# Reads "length" bytes of flash. Two callers share this sub-command: the 2048-byte read of the
# firmware block and the read-back of a whole image; "-s" tells them apart.
cmd_upload_FW()
{
    local offset old new
    printf '%s' "$BANNER"
    [[ -n $opt_s ]] || fail "$EX_USAGE" "This simulator needs -s ADDRESS:LENGTH for an upload"
    parse_length "$opt_s"
    [[ ${ADDRESS,,} == "${FLASH_START,,}" ]] ||
        fail "$EX_USAGE" "The simulator reads the flash from $FLASH_START only, not $ADDRESS"
    lock_state
    select_unit
    print_opening 0
    create_upload_file "$opt_U"
    head -c "$LENGTH" "$UNIT/flash.bin" >"$opt_U"
    if has_fault verify_fails && ((LENGTH > 2048)); then
        # One flipped bit far from the firmware block: the unit still identifies, the
        # read-back no longer matches what was written.
        offset=$((LENGTH - 1))
        old=$(od -An -tu1 -j "$offset" -N1 "$opt_U" | tr -d ' ')
        if [[ -n $old ]]; then
            new=$((old ^ 0x01))
            patch_file "$opt_U" "$offset" "$(byte_escape "$new")"
        fi
    fi
    finish_upload "$opt_U"
}

# The 16 option bytes from 0x1FFFC000 of every simulated unit, as they leave the factory: USER
# 0xEC, RDP 0xAA (no read-out protection), nWRP all ones (no sector write-protected).
cmd_upload_option_bytes()
{
    printf '%s' "$BANNER"
    lock_state
    select_unit
    print_opening 1
    create_upload_file "$opt_U"
    printf '\xec\xaa' >"$opt_U"
    ff_bytes 14 >>"$opt_U"
    # The layout string's " e" is not a multiplier dfu-util knows.
    printf '%s\n' "dfu-util: Non-valid multiplier ' ', assuming bytes" >&2
    finish_upload "$opt_U"
}

cmd_download_FW()
{
    local image=$opt_D size copy unit outcome=ok
    printf '%s' "$BANNER"
    [[ -n $image ]] || fail "$EX_USAGE" "Missing file name after -D"
    [[ -f $image && -r $image ]] ||
        fail "$EX_NOINPUT" "Could not open file $image for reading: No such file or directory"
    # Raw images carry no DFU suffix.
    printf '%s\n' "dfu-util: Warning: Invalid DFU suffix signature" \
        "dfu-util: A valid DFU suffix will be required in a future dfu-util release" >&2
    size=$(stat -c %s "$image")

    lock_state
    select_unit
    unit=$UNIT
    ((size <= FLASH_SIZE)) ||
        fail "$EX_IOERR" "Last page at 0x$(printf '%08x' $((FLASH_START + size - 1))) is not writeable"
    # dfu-util reads the whole file before it writes, so later changes to it do not matter.
    copy="$unit/download.bin"
    cp -f "$image" "$copy" || fail "$EX_SOFTWARE" "Cannot copy $image"
    has_fault download_fails && outcome=fails
    has_fault interrupted_download && outcome=interrupted
    print_opening 0
    unlock_state

    # About 8 s like a real unit: the erase first, then the transfer. A download that fails
    # does so before the first page is erased, so the unit keeps its firmware.
    if [[ $outcome != fails ]]; then
        printf 'Downloading element to address = %s, size = %d\n' "$FLASH_START" "$size"
        run_progress "Erase   " "$size" 10 0.3
    fi
    case $outcome in
    ok) run_progress "Download" "$size" 25 0.2 ;;
    interrupted) run_progress "Download" "$size" 25 0.2 12 && echo ;;
    esac

    lock_state
    # A situation set up meanwhile has replaced the unit, and with it the copy.
    if [[ -f $copy ]]; then
        case $outcome in
        ok) write_flash "$copy" "$unit/flash.bin" ;;
        interrupted)
            # The transfer broke off after the first sector had been erased.
            write_flash "$copy" "$unit/flash.bin" &&
                ff_bytes "$FIRST_SECTOR_SIZE" |
                dd of="$unit/flash.bin" bs=4096 conv=notrunc status=none
            ;;
        esac
        rm -f "$copy"
        start_restart "$unit"
    fi
    unlock_state

    case $outcome in
    ok)
        printf '%s\n' "File downloaded successfully" "Submitting leave request..." \
            "Transitioning to dfuMANIFEST state"
        ;;
    fails) fail "$EX_IOERR" "Error during download get_status" ;;
    interrupted) fail "$EX_IOERR" "Error during download: LIBUSB_ERROR_NO_DEVICE" ;;
    esac
}

cmd_version()
{
    printf '%s' "$BANNER"
}

# ---------------------------------------------------------------- main

usage()
{
    printf 'usage: %s --dfu-util-command <sub-command> [--fast-progress] <dfu-util args...>\n' \
        "$(basename "$0")" >&2
    exit "$EX_USAGE"
}

[[ ${1-} == --dfu-util-command && $# -ge 2 ]] || usage
command=$2
shift 2
if [[ ${1-} == --fast-progress ]]; then
    fast_progress=1
    shift
fi

if [[ $command == setup_prepared_config ]]; then
    cmd_setup_prepared_config "$@"
    exit 0
fi

# The dfu-util options this simulator looks at; the others are accepted and ignored.
opt_s=''
opt_S=''
opt_U=''
opt_D=''
while (($# > 0)); do
    case $1 in
    -s) opt_s=${2-} && shift ;;
    -S) opt_S=${2-} && shift ;;
    -U) opt_U=${2-} && shift ;;
    -D) opt_D=${2-} && shift ;;
    -d | -a | -p | -c | -i | -t | -Z) shift ;;
    esac
    shift
done

case $command in
version) cmd_version ;;
list) cmd_list ;;
upload_OTP) cmd_upload_OTP ;;
upload_FW) cmd_upload_FW ;;
upload_option_bytes) cmd_upload_option_bytes ;;
download_FW) cmd_download_FW ;;
*)
    printf 'dfu-util_simulator: unknown sub-command "%s"\n' "$command" >&2
    exit "$EX_USAGE"
    ;;
esac
exit 0

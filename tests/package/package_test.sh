#!/usr/bin/env bash
# Checks the Debian package of the program.
#
#   package_test.sh build    SOURCE_DIR WORK_DIR   builds the package into WORK_DIR/build
#   package_test.sh contents SOURCE_DIR WORK_DIR   unpacks it and checks what it installs
#   package_test.sh start    SOURCE_DIR WORK_DIR   starts the installed program from its
#                                                  desktop entry in simulator mode
#
# "build" runs scripts/package.sh once; the other two unpack the .deb it made with dpkg-deb -x
# into a scratch root of their own.
set -uo pipefail

readonly APP_ID=com.vantelo.FirmwareUpgrade
readonly PROGRAM=vantelo-firmware-upgrade
readonly DATA=usr/share/vantelo-firmware-upgrade
readonly RULES=lib/udev/rules.d/70-vantelo-z4-dfu.rules

mode=${1:?mode: build, contents or start}
source_dir=$(cd "${2:?source dir}" && pwd)
work_dir=${3:?work dir}
mkdir -p "$work_dir"
work_dir=$(cd "$work_dir" && pwd)
build_dir=$work_dir/build
deb_record=$work_dir/deb-path

failures=0
fail()
{
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
pass()
{
    echo "ok: $*"
}
# check DESCRIPTION COMMAND...: runs the command, counts a failure when it fails.
check()
{
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}
finish()
{
    if ((failures > 0)); then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
    exit 0
}

# Unpacks the package built by "build" into a fresh root under WORK_DIR/<name>; sets ROOT
# and DEB.
unpack()
{
    DEB=$(cat "$deb_record" 2>/dev/null) || {
        echo "No package recorded in $deb_record: the build step did not run or failed" >&2
        exit 1
    }
    [[ -f $DEB ]] || { echo "The recorded package $DEB is missing" >&2; exit 1; }
    ROOT=$work_dir/$1
    rm -rf "$ROOT"
    mkdir -p "$ROOT"
    dpkg-deb -x "$DEB" "$ROOT" || { echo "dpkg-deb -x $DEB failed" >&2; exit 1; }
}

# The value of KEY in the [Desktop Entry] group of a desktop file.
desktop_value()
{
    sed -n '/^\[Desktop Entry\]/,/^\[/{s/^'"$1"'=//p}' "$2" | head -n 1
}

# PNG width and height from the IHDR chunk, as "WxH".
png_size()
{
    local w h
    [[ $(head -c 8 "$1" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || return 1
    w=$(od -An -tu4 --endian=big -j 16 -N 4 "$1" | tr -d ' ')
    h=$(od -An -tu4 --endian=big -j 20 -N 4 "$1" | tr -d ' ')
    echo "${w}x${h}"
}

# Is TEXT in FILE as UTF-16 (how the program keeps a QStringLiteral)?
has_utf16_string()
{
    python3 -c 'import sys; sys.exit(0 if sys.argv[2].encode("utf-16-le") in open(sys.argv[1], "rb").read() else 1)' \
        "$1" "$2"
}

# ---------------------------------------------------------------- build

do_build()
{
    local deb
    rm -f "$deb_record"
    deb=$("$source_dir/scripts/package.sh" "$build_dir" | tail -n 1) || {
        echo "scripts/package.sh failed" >&2
        exit 1
    }
    [[ -f $deb ]] || { echo "scripts/package.sh printed no package path (got '$deb')" >&2; exit 1; }
    echo "$deb" >"$deb_record"
    echo "built $deb"
}

# ---------------------------------------------------------------- contents

check_control()
{
    local field depends
    check "package name" test "$(dpkg-deb -f "$DEB" Package)" = "$PROGRAM"
    check "section utils" test "$(dpkg-deb -f "$DEB" Section)" = utils
    check "version from the project" test -n "$(dpkg-deb -f "$DEB" Version)"
    check "maintainer set" test -n "$(dpkg-deb -f "$DEB" Maintainer)"
    check "description set" test -n "$(dpkg-deb -f "$DEB" Description)"
    depends=$(dpkg-deb -f "$DEB" Depends)
    echo "Depends: $depends"
    for field in dfu-util libqt5core5a libqt5gui5 libqt5widgets5; do
        check "depends on $field" grep -Eq "(^|, *)$field( |,|$)" <<<"$depends"
    done
}

check_files()
{
    local bin=$ROOT/usr/bin/$PROGRAM
    check "program installed and executable" test -x "$bin"
    check "program is an ELF file" test "$(head -c 4 "$bin" | od -An -tx1 | tr -d ' \n')" = 7f454c46
    # The packaged program runs the simulator from where the package puts it.
    check "program runs the installed simulator" has_utf16_string "$bin" "/$DATA/simulator"
    if has_utf16_string "$bin" "$source_dir/simulator"; then
        fail "program runs the source tree's simulator"
    else
        pass "program does not run the source tree's simulator"
    fi

    check "vfu installed and executable" test -x "$ROOT/usr/bin/vfu"
    check "vfu runs the installed simulator" has_utf16_string "$ROOT/usr/bin/vfu" "/$DATA/simulator"

    check "simulator script installed executable" test -x "$ROOT/$DATA/simulator/dfu-util_simulator.sh"
    check "simulator script is the source's" \
        cmp -s "$ROOT/$DATA/simulator/dfu-util_simulator.sh" "$source_dir/simulator/dfu-util_simulator.sh"
    check "older firmware installed beside the script" \
        cmp -s "$ROOT/$DATA/simulator/old_firmware.bin" "$source_dir/simulator/old_firmware.bin"
    check "carried firmware installed in ../resources" \
        cmp -s "$ROOT/$DATA/resources/firmware.bin" "$source_dir/resources/firmware.bin"
    check "fonts licence installed" test -s "$ROOT/usr/share/doc/$PROGRAM/fonts-LICENSE.txt"

    # Everything lands in /usr, except the udev rule in /lib; nothing in /usr/local.
    local stray
    stray=$(dpkg-deb -c "$DEB" | awk '{print $NF}' | grep -v -e '^\./$' -e '^\./usr/' -e '^\./lib/' \
        -e '^\./lib$')
    check "package holds only /usr and /lib${stray:+ (also: $stray)}" test -z "$stray"
    check "nothing installed below /usr/local" test ! -e "$ROOT/usr/local"
}

check_desktop_entry()
{
    local desktop=$ROOT/usr/share/applications/$APP_ID.desktop exec icon program
    check "desktop entry installed" test -f "$desktop" || return
    check "desktop entry valid (desktop-file-validate)" desktop-file-validate "$desktop"
    check "desktop entry Type" test "$(desktop_value Type "$desktop")" = Application
    check "desktop entry Name" test "$(desktop_value Name "$desktop")" = "Vantelo Firmware Upgrade Tool"
    check "desktop entry in Utility" grep -Eq '(^|;)Utility;' <<<"$(desktop_value Categories "$desktop")"
    exec=$(desktop_value Exec "$desktop")
    program=${exec%% *}
    check "Exec starts the installed program" test -x "$ROOT/usr/bin/$program"

    icon=$(desktop_value Icon "$desktop")
    local png=$ROOT/usr/share/icons/hicolor/256x256/apps/$icon.png
    check "the entry's icon is installed in hicolor 256x256" test -f "$png"
    check "icon is a 256x256 PNG" test "$(png_size "$png")" = 256x256
}

check_metainfo()
{
    local meta=$ROOT/usr/share/metainfo/$APP_ID.metainfo.xml
    check "metainfo installed" test -f "$meta" || return
    check "metainfo valid (appstreamcli validate)" appstreamcli validate --no-net "$meta"
    check "metainfo id" grep -q "<id>$APP_ID</id>" "$meta"
    check "metainfo launchable names the installed desktop entry" \
        test -f "$ROOT/usr/share/applications/$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$meta")"
    check "metainfo has a content rating" grep -q '<content_rating type="oars-' "$meta"
    check "metainfo release matches the package version" \
        grep -q "<release version=\"$(dpkg-deb -f "$DEB" Version | sed 's/-[^-]*$//')\"" "$meta"
}

check_udev_rule()
{
    local rule=$ROOT/$RULES rules
    check "udev rule installed in /lib/udev/rules.d" test -f "$rule" || return
    # The rule's lines without comments and blank lines.
    rules=$(grep -v -e '^[[:space:]]*#' -e '^[[:space:]]*$' "$rule")
    check "udev rule is one line" test "$(wc -l <<<"$rules")" -eq 1
    check "udev rule matches USB devices" grep -q 'SUBSYSTEM=="usb"' <<<"$rules"
    check "udev rule matches vendor 0483" grep -q 'ATTRS{idVendor}=="0483"' <<<"$rules"
    check "udev rule matches product df11" grep -q 'ATTRS{idProduct}=="df11"' <<<"$rules"
    check "udev rule gives the seat's user access" grep -q 'TAG+="uaccess"' <<<"$rules"
    # uaccess is applied by 73-seat-late.rules: a rule that sorts after it comes too late.
    check "udev rule sorts before 73-seat-late.rules" \
        test "$(printf '%s\n' "$(basename "$rule")" 73-seat-late.rules | LC_ALL=C sort | head -n 1)" = \
        "$(basename "$rule")"
}

# The installed simulator finds its images from its installed folder: the older image beside
# it, the carried one in ../resources.
check_installed_simulator()
{
    local sim=$ROOT/$DATA/simulator/dfu-util_simulator.sh state=$work_dir/simulator-state
    local situation image size out
    for situation in old_firmware current_firmware; do
        case $situation in
        old_firmware) image=$ROOT/$DATA/simulator/old_firmware.bin ;;
        current_firmware) image=$ROOT/$DATA/resources/firmware.bin ;;
        esac
        rm -rf "$state"
        size=$(stat -c %s "$image")
        out=$work_dir/upload-$situation.bin
        rm -f "$out"
        if env -u DFU_SIMULATOR_FIRMWARE DFU_SIMULATOR_STATE="$state" \
            "$sim" --dfu-util-command setup_prepared_config "$situation" >/dev/null &&
            env -u DFU_SIMULATOR_FIRMWARE DFU_SIMULATOR_STATE="$state" \
                "$sim" --dfu-util-command upload_FW --fast-progress -a 0 \
                -s "0x08000000:$size" -U "$out" >/dev/null; then
            check "installed simulator serves its image for $situation" cmp -s "$out" "$image"
        else
            fail "installed simulator runs for $situation"
        fi
    done
}

do_contents()
{
    unpack contents-root
    echo "package: $DEB"
    check_control
    check_files
    check_desktop_entry
    check_metainfo
    check_udev_rule
    check_installed_simulator
    finish
}

# ---------------------------------------------------------------- start

# Waits until every pattern (grep -E) is in FILE, while process PID runs; at most 60 s.
wait_for_lines()
{
    local file=$1 pid=$2 i pattern missing
    shift 2
    for ((i = 0; i < 600; i++)); do
        missing=0
        for pattern in "$@"; do
            grep -Eq -- "$pattern" "$file" || { missing=1; break; }
        done
        ((missing == 0)) && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# The packaged program looks for its simulator in /usr/share, where the scratch root is not.
# Where a private mount namespace can be had (root, or a user namespace), /usr/share is
# overlaid with the package's share folder inside it, so the installed program runs the
# installed simulator as it would on an installed system. Prints how it ran.
run_installed()
{
    local log=$1
    shift
    local mount_share="mount -t overlay overlay -o lowerdir=$ROOT/usr/share:/usr/share /usr/share"
    local how
    for how in "unshare -m --propagation private" "unshare -U -r -m --propagation private"; do
        if $how sh -c "$mount_share" 2>/dev/null; then
            # shellcheck disable=SC2086  # $how is a command line
            $how bash -c "$mount_share && exec \"\$@\"" _ "$@" >"$log" 2>&1 &
            RUN_PID=$!
            RUN_HOW="overlay"
            return
        fi
    done
    "$@" >"$log" 2>&1 &
    RUN_PID=$!
    RUN_HOW="plain"
}

do_start()
{
    local desktop exec word log started=0
    local -a command=()
    unpack start-root
    desktop=$ROOT/usr/share/applications/$APP_ID.desktop
    exec=$(desktop_value Exec "$desktop")
    [[ -n $exec ]] || { echo "No Exec line in $desktop" >&2; exit 1; }
    # The Exec line as the menu runs it, through PATH, without its field codes (%f, %U, ...).
    for word in $exec; do
        [[ $word == %? ]] || command+=("$word")
    done
    command+=(-s)

    local run=$work_dir/start-run
    rm -rf "$run"
    mkdir -p "$run/tmp" "$run/xdg" "$run/state"
    chmod 700 "$run/xdg"
    log=$run/log.txt

    export PATH="$ROOT/usr/bin:$PATH" QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$run/xdg" \
        TMPDIR="$run/tmp" DFU_SIMULATOR_STATE="$run/state"
    unset DFU_SIMULATOR_FIRMWARE
    run_installed "$log" "${command[@]}"
    echo "started '${command[*]}' ($RUN_HOW)"

    local -a startup=("Will use simulator \(i\.e\. option 'use_simulator\)\." 'Extracted +"firmware\.bin"')
    # With the installed simulator in place the program finds the simulated unit, which holds
    # the older firmware (revision B1) that the package installs beside the script.
    local -a with_simulator=(
        "Start +\"/$DATA/simulator/dfu-util_simulator\.sh\""
        'FW_revision:[[:space:]]*B1')
    wait_for_lines "$log" "$RUN_PID" "${startup[@]}" && started=1
    if [[ $RUN_HOW == overlay ]] && ((started == 1)); then
        wait_for_lines "$log" "$RUN_PID" "${with_simulator[@]}"
    fi

    # The program does not end by itself: end it once it is seen running.
    if kill -0 "$RUN_PID" 2>/dev/null; then
        pass "program still running after start-up"
        kill -TERM "$RUN_PID"
    else
        fail "program ended by itself during start-up"
    fi
    wait "$RUN_PID" 2>/dev/null
    echo "---- program log"
    cat "$log"
    echo "----"
    check "started from the desktop entry's Exec line ($exec)" test "$started" -eq 1
    check "start-up chose the simulator" grep -Eq "${startup[0]}" "$log"
    check "start-up extracted the carried firmware" grep -Eq "${startup[1]}" "$log"
    if [[ $RUN_HOW == overlay ]]; then
        check "the program ran the installed simulator" grep -Eq "${with_simulator[0]}" "$log"
        check "the program identified the simulated unit's older firmware" \
            grep -Eq "${with_simulator[1]}" "$log"
    else
        echo "skipped: no private mount namespace, so the installed simulator was not run"
    fi
    finish
}

case $mode in
build) do_build ;;
contents) do_contents ;;
start) do_start ;;
*)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac

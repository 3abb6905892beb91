#!/usr/bin/env bash
# Checks the Debian package of the program.
#
#   package_test.sh build    SOURCE_DIR WORK_DIR   builds the package into WORK_DIR/build
#   package_test.sh contents SOURCE_DIR WORK_DIR   unpacks it and checks what it installs
#   package_test.sh start    SOURCE_DIR WORK_DIR   starts the installed program from its
#                                                  desktop entry in simulator mode
#   package_test.sh lint     SOURCE_DIR WORK_DIR   runs Debian's lintian on the package: no
#                                                  error and no warning
#
# "build" runs scripts/package.sh once; the others use the .deb it made, "contents" and
# "start" unpacked with dpkg-deb -x into a scratch root of their own.
set -uo pipefail

readonly APP_ID=com.vantelo.FirmwareUpgrade
readonly PROGRAM=vantelo-firmware-upgrade
readonly DATA=usr/share/vantelo-firmware-upgrade
readonly RULES=lib/udev/rules.d/70-vantelo-z4-dfu.rules
readonly DOC=usr/share/doc/vantelo-firmware-upgrade
readonly MAN1=usr/share/man/man1
readonly COMPLETION=usr/share/bash-completion/completions/vfu

mode=${1:?mode: build, contents, start or lint}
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

# Sets DEB to the package built by "build".
recorded_deb()
{
    DEB=$(cat "$deb_record" 2>/dev/null) || {
        echo "No package recorded in $deb_record: the build step did not run or failed" >&2
        exit 1
    }
    [[ -f $DEB ]] || { echo "The recorded package $DEB is missing" >&2; exit 1; }
}

# Unpacks the package built by "build" into a fresh root under WORK_DIR/<name>; sets ROOT
# and DEB.
unpack()
{
    recorded_deb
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
    # The central store's driver: recommended, since a single station goes without it.
    check "recommends libqt5sql5-psql" grep -Eq "(^|, *)libqt5sql5-psql( |,|$)" \
        <<<"$(dpkg-deb -f "$DEB" Recommends)"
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

# The project version, from the project() line of the top CMakeLists.txt.
project_version()
{
    sed -n 's/^project([^)]*VERSION \([0-9][0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt" | head -n 1
}

# Is FILE gzipped as Debian wants (gzip -9n): the most compression, and neither a file name
# nor a time in the header, so that a build gives the same bytes each time?
gzip_9n()
{
    python3 - "$1" <<'PYTHON'
import sys
head = open(sys.argv[1], "rb").read(10)
ok = (len(head) == 10 and head[:3] == b"\x1f\x8b\x08"
      and not head[3] & 0x08              # FNAME: no original file name
      and head[4:8] == b"\0\0\0\0"        # MTIME: no time
      and head[8] == 2)                   # XFL: maximum compression
sys.exit(0 if ok else 1)
PYTHON
}

# Checks that a copyright file is in Debian's machine-readable format: a header paragraph
# naming the format, Files paragraphs with Copyright and License, and the text of every
# licence it names (inline or in a stand-alone License paragraph). Also that every font in
# the source tree's resources/ is covered by an OFL-1.1 paragraph and that the carried
# dfu-util, Qt and libusb are each named with their licence.
copyright_valid()
{
    python3 - "$1" "$source_dir/resources" <<'PYTHON'
import fnmatch, os, re, sys

path, resources = sys.argv[1], sys.argv[2]
problems = []
paragraphs = []
for block in re.split(r"\n[ \t]*\n", open(path, encoding="utf-8").read().strip("\n")):
    fields, key = {}, None
    for line in block.split("\n"):
        if line[:1] in (" ", "\t"):
            if key is None:
                problems.append("continuation line without a field: %r" % line)
            else:
                fields[key] += "\n" + line
            continue
        m = re.match(r"([A-Za-z][A-Za-z0-9-]*):[ \t]?(.*)$", line)
        if not m:
            problems.append("not a field: %r" % line)
            continue
        key = m.group(1)
        if key in fields:
            problems.append("field %s twice in one paragraph" % key)
        fields[key] = m.group(2)
    paragraphs.append(fields)

header, rest = paragraphs[0], paragraphs[1:]
if header.get("Format", "").strip() != "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/":
    problems.append("the first paragraph does not name the format 1.0")
files = [p for p in rest if "Files" in p]
standalone = {p["License"].split("\n")[0].strip(): p["License"] for p in rest if "Files" not in p and "License" in p}
if not files or files[0]["Files"].strip() != "*":
    problems.append("the first Files paragraph is not '*'")

def names(license_line):
    return [n.strip() for n in re.split(r"\s+(?:or|and)\s+", license_line.strip()) if n.strip()]

used = set()
for p in files:
    for field in ("Copyright", "License"):
        if not p.get(field, "").strip():
            problems.append("Files: %s has no %s" % (p["Files"].split(), field))
    first, *text = p.get("License", "").split("\n")
    for name in names(first):
        used.add(name)
        if not text and name not in standalone:
            problems.append("licence %s has no text" % name)
for name, text in standalone.items():
    if len(text.split("\n")) < 2:
        problems.append("stand-alone licence %s has no text" % name)
    if name not in used:
        problems.append("stand-alone licence %s is named by no Files paragraph" % name)

def licence_of(file_name):
    # The last paragraph that matches decides, as in the format.
    found = None
    for p in files:
        if any(fnmatch.fnmatchcase(file_name, pattern) for pattern in p["Files"].split()):
            found = p["License"].split("\n")[0].strip()
    return found

for font in sorted(f for f in os.listdir(resources) if f.lower().endswith((".otf", ".ttf"))):
    licence = licence_of("resources/" + font)
    if licence != "OFL-1.1":
        problems.append("font resources/%s is under %s, not OFL-1.1" % (font, licence))

for part, licence in (("dfu-util", "GPL-2+"), ("qt5", "LGPL-3"), ("libusb-1.0", "LGPL-2.1+")):
    if not any(p["Files"].split()[0].startswith(part) and names(p["License"].split("\n")[0]) == [licence]
               for p in files):
        problems.append("no Files paragraph for %s under %s" % (part, licence))

for problem in problems:
    print("copyright: " + problem, file=sys.stderr)
sys.exit(1 if problems else 0)
PYTHON
}

# The options of the packaged vfu's --help, short and long: those at the start of its
# option lines.
vfu_options()
{
    "$ROOT/usr/bin/vfu" --help | grep -E '^ +-' | grep -oE -- '(^|[ ,])--?[A-Za-z][A-Za-z-]*' |
        sed 's/^[ ,]*//' | sort -u
}

# Is OPTION in the roff source of a manual page (its "\-" read as "-")? Read whole first: a
# grep -q that ends the pipe early would fail zcat under pipefail.
page_names_option()
{
    local text
    text=$(zcat "$1" | sed 's/\\-/-/g') || return 1
    grep -qE -- "(^|[^a-z-])$2([^a-z-]|\$)" <<<"$text"
}

check_documentation()
{
    local doc=$ROOT/$DOC version changelog_version page name option warnings

    check "copyright installed" test -f "$doc/copyright" &&
        check "copyright is machine-readable and names every part" copyright_valid "$doc/copyright"

    version=$(dpkg-deb -f "$DEB" Version)
    check "changelog.gz installed" test -f "$doc/changelog.gz" &&
        check "changelog.gz is gzip -9n" gzip_9n "$doc/changelog.gz" &&
        {
            changelog_version=$(zcat "$doc/changelog.gz" | dpkg-parsechangelog -l - -S Version 2>/dev/null)
            check "changelog is for the package's version ($changelog_version, package $version)" \
                test "$changelog_version" = "$version"
            check "package version is the project's ($(project_version))" \
                test "$version" = "$(project_version)"
        }

    for name in vfu vantelo-firmware-upgrade; do
        page=$ROOT/$MAN1/$name.1.gz
        check "manual page $name(1) installed" test -f "$page" || continue
        check "$name.1.gz is gzip -9n" gzip_9n "$page"
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
        check "man renders $name(1) without warnings${warnings:+: $warnings}" test -z "$warnings"
        check "$name(1) names the package version in its footer" \
            grep -q "^\.TH .*$version" <<<"$(zcat "$page")"
    done

    # Every option that the packaged vfu lists is in its manual page.
    local options
    options=$(vfu_options)
    check "vfu --help lists options" grep -q -- '^--' <<<"$options"
    for option in $options; do
        check "vfu(1) describes $option" page_names_option "$ROOT/$MAN1/vfu.1.gz" "$option"
    done
    # And every option of the window program, as the README's Options table lists them.
    # shellcheck disable=SC2016 # the backquotes are the README's, not a command
    options=$(sed -n '/^## Options/,/^## /p' "$source_dir/README.md" | grep '^|' |
        grep -oE -- '`--?[A-Za-z][A-Za-z-]*`' | tr -d '`' | sort -u)
    check "README's Options table lists the window program's options" test -n "$options"
    for option in $options; do
        check "vantelo-firmware-upgrade(1) describes $option" \
            page_names_option "$ROOT/$MAN1/vantelo-firmware-upgrade.1.gz" "$option"
    done

    check "bash completion for vfu installed" test -f "$ROOT/$COMPLETION" &&
        check "installed completion is the source's" cmp -s "$ROOT/$COMPLETION" "$source_dir/packaging/completion/vfu" &&
        check "installed completion agrees with the installed vfu" \
            bash "$source_dir/tests/package/vfu_completion_test.sh" "$ROOT/$COMPLETION" "$ROOT/usr/bin/vfu"

    for name in vfu-list vfu-units vfu-history; do
        check "JSON Schema $name installed as in docs/schema" \
            cmp -s "$doc/schema/$name.schema.json" "$source_dir/docs/schema/$name.schema.json"
    done
}

do_contents()
{
    unpack contents-root
    echo "package: $DEB"
    check_control
    check_files
    check_documentation
    check_desktop_entry
    check_metainfo
    check_udev_rule
    check_installed_simulator
    finish
}

# ---------------------------------------------------------------- lint

do_lint()
{
    local out status tags
    recorded_deb
    command -v lintian >/dev/null || { echo "lintian is not installed (scripts/common.sh lists it)" >&2; exit 1; }
    echo "lintian $(lintian --version) on $DEB"
    out=$(lintian --fail-on error,warning --tag-display-limit 0 "$DEB" 2>&1)
    status=$?
    echo "$out"
    tags=$(grep -E '^[EW]: ' <<<"$out")
    check "lintian reports no error and no warning${tags:+:
$tags}" test -z "$tags"
    check "lintian ran and passed (exit $status)" test "$status" -eq 0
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
lint) do_lint ;;
*)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac

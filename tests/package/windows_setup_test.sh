#!/usr/bin/env bash
# The Windows setup as a user meets it, under Wine in a prefix made afresh (a new computer):
# signatures, a silent install for the current user over an older version, the installed program
# started, vfu.exe run from a console, the shortcuts and the uninstall entry, a silent uninstall
# that leaves nothing of its own and keeps what is not; then the same for everyone (/AllUsers);
# and the setup's language for users of each display language.
#   windows_setup_test.sh <setup.exe> <portable folder>
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"
source "$VFU_ROOT/scripts/windows/settings.sh"
source "$VFU_ROOT/scripts/windows/packaging.sh"

setup=$(realpath "$1") folder=$(realpath "$2")
version=$(win_version)
product="Vantelo Firmware Upgrade Tool"
key='Software\Microsoft\Windows\CurrentVersion\Uninstall\VanteloFirmwareUpgrade'
source "$VFU_ROOT/tests/support/shell_checks.sh"

work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEARCH=win64
# No menu entries of the host for the shortcuts made here.
export WINEDLLOVERRIDES="winemenubuilder.exe=d"
unset WINEPATH
cleanup() {
    wineserver -k >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT

# --- Signatures --------------------------------------------------------------------------
verify() { "$VFU_ROOT/scripts/windows/sign.sh" --verify "$1"; }
check "the setup is signed" verify "$setup"
check "the program is signed" verify "$folder/vantelo-firmware-upgrade.exe"
check "vfu is signed" verify "$folder/vfu.exe"
check "dfu-util is signed before the program carries it" verify "$WIN_SIGNED_DFU_UTIL"
check "the setup runs as the user who starts it (no administrator rights asked)" \
    grep -qaF 'level="asInvoker"' "$setup"

# --- A fresh prefix ----------------------------------------------------------------------
wineboot --init >/dev/null 2>&1
wineserver -w
unix_path() { winepath -u "$1" 2>/dev/null; }
windows_variable() { wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
local_appdata=$(unix_path "$(windows_variable LOCALAPPDATA)")
user_folder="$local_appdata/Programs/$product"
registry_mentions() { # how often the registry names the product, once written out
    wineserver -w
    cat "$WINEPREFIX"/*.reg | grep -ci vantelo
}
before=$(registry_mentions)

reg_value() { # reg_value <HKCU|HKLM> <name>
    wine reg query "$1\\$key" /v "$2" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$2 *REG_[A-Z]* *//p"
}
entries() { # the uninstall entries that name the product
    wine reg query "$1\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s 2>/dev/null |
        tr -d '\r' | grep -c "DisplayName.*$product"
}
run_setup() { # run_setup <setup> <switches...>: and waits for every process it started
    wine "$@" >/dev/null 2>&1
    local status=$?
    wineserver -w
    return $status
}
links_to() { # links_to <lnk> <target>: the shortcut names the target
    # Read whole first: grep -q would end the pipe early, and pipefail count that as a failure.
    local texts
    texts=$(strings -a "$1" && strings -a -el "$1") || return 1
    grep -qiF "$(basename "$2")" <<<"$texts"
}

# --- For the current user, over an older version ------------------------------------------
older="$work/older"
cp -r "$folder" "$older"
echo "a file that only the older version had" >"$older/older-only.txt"
if ! (win_make_setup 0.9.0 "$older" "$work/older-setup.exe") >"$work/older.log" 2>&1; then
    cat "$work/older.log"
    fail "the older version's setup could not be made"
fi
check "the older version installs silently" run_setup "$work/older-setup.exe" /S
check "the older version's entry" test "$(reg_value HKCU DisplayVersion)" = "0.9.0"
check "version $version installs silently over it" run_setup "$setup" /S /Desktop
check "one uninstall entry" test "$(entries HKCU)" = 1
check "the entry's version is $version" test "$(reg_value HKCU DisplayVersion)" = "$version"
check "the entry's publisher" test "$(reg_value HKCU Publisher)" = "Vantelo"
check "the entry's name" test "$(reg_value HKCU DisplayName)" = "$product"
check "the entry's icon is the program" \
    grep -qF 'vantelo-firmware-upgrade.exe' <<<"$(reg_value HKCU DisplayIcon)"
check "the entry's size" test -n "$(reg_value HKCU EstimatedSize)"
check "the entry's quiet uninstall" grep -q 'uninstall.exe" /S$' <<<"$(reg_value HKCU QuietUninstallString)"
check "installed in the user's programs folder" test -f "$user_folder/vantelo-firmware-upgrade.exe"
check "the older version's own file went with it" test ! -e "$user_folder/older-only.txt"
(cd "$folder" && find . -type f) >"$work/files"
absent=0
while read -r file; do
    [ -f "$user_folder/$file" ] || { echo "missing: $file"; absent=1; }
done <"$work/files"
check "every file of the portable folder is installed" test $absent -eq 0
check "the uninstaller is signed" verify "$user_folder/uninstall.exe"
start_menu=$(unix_path "$(windows_variable APPDATA)")/Microsoft/Windows/"Start Menu"/Programs
check "the Start-menu shortcut points at the program" \
    links_to "$start_menu/$product.lnk" "$user_folder/vantelo-firmware-upgrade.exe"
desktop=$(unix_path "$(windows_variable USERPROFILE)")/Desktop
check "the desktop shortcut, asked for with /Desktop" test -f "$desktop/$product.lnk"
no_shortcut_to() { # no_shortcut_to <exe>: no shortcut of the Start menu or the desktop names it
    local lnk
    for lnk in "$start_menu"/*.lnk "$desktop"/*.lnk; do
        [ ! -f "$lnk" ] || ! links_to "$lnk" "$1" || return 1
    done
}
check "vfu.exe is installed beside the program" test -f "$user_folder/vfu.exe"
check "no shortcut for vfu.exe, a console program" no_shortcut_to vfu.exe

# --- The installed program starts ----------------------------------------------------------
# Offscreen: Qt's offscreen platform from the build's Qt; every DLL else from the installation.
log="$work/program.log"
WINEQT_QPA_PLATFORM=offscreen WINEQT_PLUGIN_PATH="Z:$WIN_QT/plugins" \
    WINEQT_FORCE_STDERR_LOGGING=1 \
    wine "$user_folder/vantelo-firmware-upgrade.exe" -l 2>"$log" >/dev/null &
for _ in $(seq 120); do
    grep -q "Starting sm_A" "$log" && break
    sleep 0.5
done
wineserver -k
wineserver -w
check "the installed program starts" grep -q "Info: Starting sm_A" "$log"
check "it passes its execution test" \
    grep -qF 'Result of execution test: status was ok and output: "as expected"' "$log"
carried=$(sed -n 's/^Debug: Changing file permissions to make it executable: "\(.*\)" (.*/\1/p' "$log")
check "the dfu-util it carries is signed" verify "$(unix_path "$carried")"
# A killed program leaves its working folder behind.
[ -z "$carried" ] || rm -rf "$(dirname "$(unix_path "$carried")")"

# --- vfu.exe from a console ---------------------------------------------------------------
# As a script on a bench runs it: through cmd, by its Windows path, with the DLLs of the
# installation; its output and exit code come back through the console.
vfu_exe=$(winepath -w "$user_folder/vfu.exe" 2>/dev/null)
run_vfu() { # run_vfu <arguments...>: its exit code; its output in vfu.out and vfu.err, as LF lines
    wine cmd /c "$vfu_exe" "$@" >"$work/vfu.out.crlf" 2>"$work/vfu.err.crlf" </dev/null
    local status=$?
    tr -d '\r' <"$work/vfu.out.crlf" >"$work/vfu.out"
    tr -d '\r' <"$work/vfu.err.crlf" >"$work/vfu.err"
    return $status
}
run_vfu --version
check "vfu.exe --version ends with exit code 0" test $? -eq 0
check "and prints its version" test "$(head -n 1 "$work/vfu.out")" = "vfu $version"
check "and the firmware and dfu-util it carries" \
    grep -q "^carries firmware B2 for the Z4 Glint, and dfu-util 0.11" "$work/vfu.out"
run_vfu list
status=$?
check "vfu.exe list runs the dfu-util it carries (exit code 0 or 2)" test $status -eq 0 -o $status -eq 2
check "and names the firmware it carries" \
    grep -qx "Carried firmware: Z4 Glint, revision B2" "$work/vfu.out"
run_vfu list --bogus
check "bad usage: exit code 64 reaches the script" test $? -eq 64
check "and the error is on standard error" grep -qx "vfu: unknown option '--bogus'" "$work/vfu.err"
# The records of the user, kept where Windows keeps the user's local data; none yet. The
# central store's driver and PostgreSQL's client library load from where the setup put them: a
# server that is not there is the one reason the records stay on the station.
records="$(windows_variable LOCALAPPDATA)\\vantelo-firmware-upgrade\\records.sqlite"
run_vfu history
check "vfu.exe history reads the records through the SQLite driver it ships (exit code 0)" \
    test $? -eq 0
check "in the user's local application data folder, none yet" \
    grep -qxF "vfu: no attempt on record in $records" "$work/vfu.err"
# The report draws its charts with Qt Charts and Qt Svg on Qt's offscreen platform, each
# loaded from the installation: a page of no attempts still holds its charts' frame.
page="$(windows_variable TEMP)\\vfu-report.html"
run_vfu report --html "$page"
check "vfu.exe report makes a page with what the installation ships (exit code 0)" test $? -eq 0
check "and says where it is" grep -qxF "The report of 0 attempts is in $page." "$work/vfu.out"
check "and warns of nothing" test ! -s "$work/vfu.err"
run_vfu records central postgresql://vfu@records.invalid/line
check "vfu.exe records central keeps an address (exit code 0)" test $? -eq 0
check "and finds the PostgreSQL driver it ships (no warning)" test ! -s "$work/vfu.err"
run_vfu records send
check "vfu.exe records send to a server that is not there fails (exit code 1)" test $? -eq 1
check "and says, in libpq's words, that the records wait on the station" grep -q \
    "^vfu: records are not sent to postgresql://vfu@records.invalid/line: .*records.invalid.*; they wait on this station$" \
    "$work/vfu.err"
mv "$user_folder/libpq.dll" "$work/"
run_vfu records send
check "without libpq.dll records send fails (exit code 1)" test $? -eq 1
check "and says that the driver cannot be loaded, and what it needs" grep -qF \
    "Qt's PostgreSQL driver cannot be loaded (sqldrivers\\qsqlpsql.dll and libpq.dll); they wait on this station" \
    "$work/vfu.err"
mv "$work/libpq.dll" "$user_folder/"

# --- Silent uninstall ----------------------------------------------------------------------
echo "the user's own notes" >"$user_folder/my-notes.txt"
check "the uninstaller runs silently" run_setup "$user_folder/uninstall.exe" /S
check "the user's own file stays" test -f "$user_folder/my-notes.txt"
left=$(find "$user_folder" -mindepth 1 ! -name my-notes.txt)
check "no file of the program is left" test -z "$left"
check "vfu.exe went with it" test ! -e "$user_folder/vfu.exe"
rm -rf "$user_folder"
check "no Start-menu shortcut is left" test ! -e "$start_menu/$product.lnk"
check "no desktop shortcut is left" test ! -e "$desktop/$product.lnk"
check "no uninstall entry is left" test "$(entries HKCU)" = 0
check "no registry value of the setup is left" test "$(registry_mentions)" = "$before"

# --- For everyone ------------------------------------------------------------------------
machine_folder=$(unix_path "$(windows_variable ProgramW6432)")/$product
check "installs silently for everyone with /AllUsers" run_setup "$setup" /S /AllUsers
check "into Program Files" test -f "$machine_folder/vantelo-firmware-upgrade.exe"
check "vfu.exe beside it" test -f "$machine_folder/vfu.exe"
check "the entry is the machine's" test "$(reg_value HKLM DisplayVersion)" = "$version"
check "and not the user's" test "$(entries HKCU)" = 0
all_users_menu=$(unix_path "$(windows_variable ProgramData)")/Microsoft/Windows/"Start Menu"/Programs
check "the Start-menu shortcut for everyone" test -f "$all_users_menu/$product.lnk"
uninstall=$(reg_value HKLM QuietUninstallString)
# shellcheck disable=SC2001 # sed takes the quoted path and the switches after it plainer
uninstaller=$(unix_path "$(sed 's/^"\([^"]*\)".*/\1/' <<<"$uninstall")")
# shellcheck disable=SC2001 # the same for the switches
read -r -a switches <<<"$(sed 's/^"[^"]*" *//' <<<"$uninstall")"
check "its quiet uninstall string runs" run_setup "$uninstaller" "${switches[@]}"
check "nothing is left in Program Files" test ! -e "$machine_folder"
check "no shortcut for everyone is left" test ! -e "$all_users_menu/$product.lnk"
check "no machine entry is left" test "$(entries HKLM)" = 0
check "no registry value of the setup is left" test "$(registry_mentions)" = "$before"

# --- The user's language ---------------------------------------------------------------------
# Started for a user of each display language, the setup's first window speaks it; for a
# language the setup does not speak, it asks (its language page). Wine takes the display
# language from the locale variables.
first_window() { # first_window <locale>: the title of the setup's first window
    # shellcheck disable=SC2016 # the script is for the inner bash, which expands it
    xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
        LC_ALL=$1 LANG=$1 wine "$2" >/dev/null 2>&1 &
        title=""
        for _ in $(seq 120); do
            title=$(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | head -n 1)
            [ -n "$title" ] && break
            sleep 0.5
        done
        echo "$title"
        wineserver -k' first_window "$1" "$setup"
}
while IFS='|' read -r locale title; do
    shown=$(first_window "$locale")
    check "$locale: the first window is \"$title\" (shown: \"$shown\")" test "$shown" = "$title"
done <<EOF_TITLES
de_DE.UTF-8|Installation von $product
fr_FR.UTF-8|Installation de $product
en_GB.UTF-8|$product Setup
it_IT.UTF-8|Installer Language
EOF_TITLES

finish_checks

#!/usr/bin/env bash
# The Windows .exe's identity as Explorer reads it: the resource types it carries (icon,
# version information, manifest), the version strings and what the manifest asks for; and
# whether Windows starts it as a window program (GUI) or a console one (CUI).
#   exe_identity_test.sh <program.exe> <version> <description> <GUI|CUI>
set -uo pipefail
exe=$1 version=$2 description=$3 subsystem=$4
source "$(dirname "${BASH_SOURCE[0]}")/../support/shell_checks.sh"

subsystem_of() {
    x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^Subsystem\s.*(Windows \(.*\))$/\1/p'
}
check "a $subsystem program" test "$(subsystem_of)" = "$subsystem"

# The resource type IDs at the top of the resource directory.
types=$(x86_64-w64-mingw32-objdump -p "$exe" |
    sed -n '/^The .rsrc Resource Directory/,$p' | grep -E '^0[0-9a-f]{2}   Entry: ID:' |
    sed 's/.*ID: 0x0*\([0-9a-f]*\),.*/\1/')
has_type() { grep -qx "$1" <<<"$types"; }
check "an icon (RT_ICON)" has_type 3
check "an icon group, the one Explorer shows (RT_GROUP_ICON)" has_type e
check "version information (RT_VERSION)" has_type 10
check "a manifest (RT_MANIFEST)" has_type 18

# The version strings are UTF-16: each name is followed by its value (as short as "vfu").
wide=$(strings -n 3 -el "$exe")
value_of() { grep -A1 -x "$1" <<<"$wide" | sed -n 2p; }
is() { [ "$(value_of "$1")" = "$2" ]; }
check "ProductName" is ProductName "Vantelo Firmware Upgrade Tool"
check "FileDescription" is FileDescription "$description"
check "CompanyName" is CompanyName "Vantelo"
check "ProductVersion is the project's version" is ProductVersion "$version"
check "FileVersion is the project's version" is FileVersion "$version"
check "OriginalFilename is the file's name" is OriginalFilename "$(basename "$exe")"
check "InternalName" is InternalName "$(basename "$exe" .exe)"

narrow=$(strings -n 8 "$exe")
has() { grep -qF "$1" <<<"$narrow"; }
check "runs as the user who starts it (asInvoker)" has 'requestedExecutionLevel level="asInvoker"'
check "per-monitor DPI aware, as Qt makes it" has '<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>'
check "supports Windows 10 and 11" has '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'
check "the manifest's version is the project's" has "version=\"$version.0\""
check "the manifest's description" has "<description>$description</description>"

finish_checks

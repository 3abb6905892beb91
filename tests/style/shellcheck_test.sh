#!/usr/bin/env bash
# Every shell script that the repository tracks passes shellcheck, following the files it
# sources; a finding that is meant is disabled on its line, with the reason.
# Usage: shellcheck_test.sh <source root>
set -euo pipefail
root=$(cd "$1" && pwd)
source "$(dirname "${BASH_SOURCE[0]}")/tracked_files.sh"

command -v shellcheck >/dev/null ||
    { echo "shellcheck is not installed (scripts/common.sh installs it)"; exit 1; }
cd "$root"
mapfile -t scripts < <(tracked_files "$root" | shell_scripts)
[ ${#scripts[@]} -gt 0 ] || { echo "no shell script found in $root"; exit 1; }

version=$(shellcheck --version | sed -n 's/^version: //p')
if shellcheck -x --source-path=SCRIPTDIR "${scripts[@]}"; then
    echo "PASS: the ${#scripts[@]} shell scripts have no finding (shellcheck $version)"
    exit 0
fi
echo "FAIL: shellcheck $version has findings in the ${#scripts[@]} shell scripts above"
exit 1

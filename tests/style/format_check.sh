#!/usr/bin/env bash
# Every C++ source and header that the repository tracks is as clang-format writes it with the
# repository's .clang-format; otherwise names the files that differ.
# Usage: format_check.sh <source root>
set -euo pipefail
root=$(cd "$1" && pwd)
source "$(dirname "${BASH_SOURCE[0]}")/tracked_files.sh"

command -v clang-format >/dev/null ||
    { echo "clang-format is not installed (scripts/common.sh installs it)"; exit 1; }
cd "$root"
mapfile -t sources < <(tracked_files "$root" | grep -E '\.(cpp|cc|cxx|h|hh|hpp)$')
[ ${#sources[@]} -gt 0 ] || { echo "no C++ file found in $root"; exit 1; }

version=$(clang-format --version)
if report=$(clang-format --style="file:$root/.clang-format" --dry-run -Werror "${sources[@]}" 2>&1)
then
    echo "PASS: the ${#sources[@]} C++ files are formatted ($version)"
    exit 0
fi
mapfile -t differ < <(sed -nE 's/^(.+):[0-9]+:[0-9]+: (error|warning): .*/\1/p' <<<"$report" |
    sort -u)
if [ ${#differ[@]} -eq 0 ]; then
    echo "$report" # clang-format failed for another cause: its own words say which
else
    printf 'not formatted: %s\n' "${differ[@]}"
    echo "${#differ[@]} of ${#sources[@]} files differ; format them with: clang-format -i FILE..."
fi
echo "FAIL ($version)"
exit 1

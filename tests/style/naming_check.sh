#!/usr/bin/env bash
# The parameters and local variables of the folders that hold the naming rule are snake_case
# (CONTRIBUTING.md, "Names"): clang-tidy's identifier naming check alone, with
# tests/style/naming.clang-tidy, over their sources and headers. A probe first shows that the
# check is in effect and lets the allowed name pass.
# Usage: naming_check.sh <source root> <build folder>
set -uo pipefail
root=$(cd "$1" && pwd)
build=$2
source "$root/tests/support/shell_checks.sh"
source "$root/tests/style/tracked_files.sh"
source "$root/tests/style/clang_tidy_runs.sh"
config="$root/tests/style/naming.clang-tidy"
folders='app|base|cli|device|dfu|flow|log|records|report|resources|ui|worker'

command -v clang-tidy >/dev/null ||
    { echo "clang-tidy is not installed (scripts/common.sh installs it)"; exit 1; }
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cat >"$scratch/probe.cpp" <<'PROBE'
class QMainWindow;
int count_words(int wordCount, QMainWindow* mainWindow)
{
    const int perLine = 8;
    int total_words = wordCount * perLine;
    return mainWindow ? total_words : 0;
}
PROBE
probe=$(clang-tidy --config-file="$config" "$scratch/probe.cpp" -- -std=c++17 2>&1)
flagged() { grep -q "invalid case style for $1 '$2'" <<<"$probe"; }
lacks() { ! grep -q "'$1'" <<<"$probe"; }
check "a camelCase parameter is found" flagged parameter wordCount
check "a camelCase local is found" flagged "local constant" perLine
check "the allowed parameter passes" lacks mainWindow
check "a snake_case local passes" lacks total_words

# The tracked sources of those folders that the build compiles; their headers come with them.
mapfile -t files < <(compiled_sources "$root" "$build" "^($folders)/[^/]+\.cpp$")
[ ${#files[@]} -gt 0 ] || fail "no source of $folders in the build's database"

mkdir "$scratch/found"
run_clang_tidy "$build" "$config" "$scratch/found" "$(nproc 2>/dev/null || echo 2)" "${files[@]}"
mapfile -t found < <(tidy_findings "$root" "$scratch/found" | grep -F '[readability-identifier-naming]')
[ ${#found[@]} -eq 0 ] || printf '%s\n' "${found[@]}"
check "no camelCase parameter or local in the ${#files[@]} sources of $folders" \
    test ${#found[@]} -eq 0
finish_checks

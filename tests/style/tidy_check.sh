#!/usr/bin/env bash
# clang-tidy's checks of .clang-tidy over the program's own sources (every folder but tests/ and
# bench/, whose sources scripts/tidy.sh takes with the rest): nothing found. A finding is mended
# or silenced where it stands with a NOLINT comment that gives the reason.
# Usage: tidy_check.sh <source root> <build folder>
set -uo pipefail
root=$(cd "$1" && pwd)
build=$2
source "$root/tests/support/shell_checks.sh"
source "$root/tests/style/tracked_files.sh"
source "$root/tests/style/clang_tidy_runs.sh"

command -v clang-tidy >/dev/null ||
    { echo "clang-tidy is not installed (scripts/common.sh installs it)"; exit 1; }
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json"; exit 1; }

mapfile -t files < <(compiled_sources "$root" "$build" '^(app|base|cli|device|dfu|flow|log|records|report|resources|ui|worker)/')
[ ${#files[@]} -gt 0 ] || fail "no source of the program in the build's database"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
run_clang_tidy "$build" "" "$scratch" "$(nproc 2>/dev/null || echo 2)" "${files[@]}"
mapfile -t found < <(tidy_findings "$root" "$scratch")
[ ${#found[@]} -eq 0 ] || printf '%s\n' "${found[@]}"
check "clang-tidy finds nothing in the program's ${#files[@]} sources" test ${#found[@]} -eq 0
finish_checks

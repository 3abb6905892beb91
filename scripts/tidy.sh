#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the tree's C++ sources that the build
# compiles, through the build's compile_commands.json, and lists what it finds. The suite's
# tidy_check runs it over the program's sources (about 1.5 minutes on two cores); this script
# takes the tests too (about 4 minutes).
#   scripts/tidy.sh [-j N] [FILE...]   the named sources only; -j: at most N at a time (nproc)
# Exit status 0 when nothing is found, 1 otherwise.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$VFU_ROOT/tests/style/tracked_files.sh"

jobs=$(nproc 2>/dev/null || echo 2)
if [ "${1:-}" = "-j" ]; then
    jobs=$2
    shift 2
fi
vfu_install_packages clang-tidy
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# The generated headers and compile_commands.json.
vfu_build >"$out/build.log" 2>&1 || { tail -30 "$out/build.log"; exit 1; }

source "$VFU_ROOT/tests/style/clang_tidy_runs.sh"
files=()
if [ $# -gt 0 ]; then
    for file in "$@"; do
        files+=("$(realpath "$file")")
    done
else
    mapfile -t files < <(compiled_sources "$VFU_ROOT" "$VFU_BUILD" '.')
fi

started=$SECONDS
run_clang_tidy "$VFU_BUILD" "" "$out" "$jobs" "${files[@]}"
cat "$out"/*.out | sed "s|$VFU_ROOT/||g"
mapfile -t found < <(tidy_findings "$VFU_ROOT" "$out")
took=$((SECONDS - started))
if [ ${#found[@]} -eq 0 ]; then
    echo "tidy.sh: nothing found in ${#files[@]} files in ${took}s"
    exit 0
fi
printf '%s\n' "" "tidy.sh: ${#found[@]} finding(s) in ${#files[@]} files in ${took}s:" "${found[@]}"
exit 1

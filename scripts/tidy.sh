#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the tree's C++ sources that the build
# compiles, through the build's compile_commands.json, and lists what it finds. Not part of
# the suite: over the whole tree it takes about 4 minutes on two cores.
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

# The tracked sources that the build compiles (the Windows-only ones, the fuzz targets and the
# benchmark are not in a Linux build's database).
database="$VFU_BUILD/compile_commands.json"
compiled=$(python3 -c 'import json, sys
print("\n".join(sorted({e["file"] for e in json.load(open(sys.argv[1]))})))' "$database")
files=()
if [ $# -gt 0 ]; then
    for file in "$@"; do
        files+=("$(realpath "$file")")
    done
else
    mapfile -t files < <(tracked_files "$VFU_ROOT" | grep -E '\.(cpp|cc|cxx)$' |
        sed "s|^|$VFU_ROOT/|" | grep -Fxf <(echo "$compiled"))
fi

started=$SECONDS
# shellcheck disable=SC2016 # the command is for the bash that xargs starts
printf '%s\n' "${files[@]}" | xargs -d '\n' -P "$jobs" -n 1 bash -c \
    'clang-tidy -p "$0" --quiet "$2" >"$1/${2//\//_}.out" 2>/dev/null || true' "$VFU_BUILD" "$out"
cat "$out"/*.out | sed "s|$VFU_ROOT/||g"
mapfile -t found < <(cat "$out"/*.out | sed "s|$VFU_ROOT/||g" |
    grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error):' | sort -u)
took=$((SECONDS - started))
if [ ${#found[@]} -eq 0 ]; then
    echo "tidy.sh: nothing found in ${#files[@]} files in ${took}s"
    exit 0
fi
printf '%s\n' "" "tidy.sh: ${#found[@]} finding(s) in ${#files[@]} files in ${took}s:" "${found[@]}"
exit 1

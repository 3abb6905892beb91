#!/usr/bin/env bash
# The cheap part of clang-tidy for the suite (scripts/tidy.sh, the whole run, takes minutes):
# the build exports the compile_commands.json that tidy.sh hands clang-tidy, and .clang-tidy
# parses and is in effect, shown on a probe with one fault of each family and one case of a
# check that is left out.
# Usage: tidy_config_test.sh <source root> <build folder>
set -uo pipefail
root=$1 build=$2
source "$root/tests/support/shell_checks.sh"

command -v clang-tidy >/dev/null ||
    { echo "clang-tidy is not installed (scripts/common.sh installs it)"; exit 1; }
check "the build exports compile_commands.json" \
    grep -qF "\"$root/cli/main.cpp\"" "$build/compile_commands.json"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cat >"$scratch/probe.cpp" <<'PROBE'
#include <string>
std::string copied_on_return(const char* text)
{
    const std::string value(text);
    return value;
}
double tenths(long ms) { return ms / 100 / 10.0; }
int swappable(int width, int height) { return width * height; }
PROBE
found=$(clang-tidy --config-file="$root/.clang-tidy" "$scratch/probe.cpp" -- -std=c++17 2>&1)
echo "$found" | grep -E ': (warning|error):' | sed "s|$scratch/||"
check "performance-* is on" grep -q '\[performance-no-automatic-move\]' <<<"$found"
check "bugprone-* is on" grep -q '\[bugprone-integer-division\]' <<<"$found"
lacks() { ! grep -q "$1" <<<"$2"; }
check "bugprone-easily-swappable-parameters is left out" \
    lacks '\[bugprone-easily-swappable-parameters\]' "$found"
finish_checks

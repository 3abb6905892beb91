#!/usr/bin/env bash
# Builds the program and its tests when needed and runs every test. Ends with one summary line:
# the result, the time taken and the reruns that the sanitizer runs needed (see
# tests/sanitizers/run_sanitized.sh), so that a slow or flaky run shows.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

vfu_install_packages
vfu_build
built=$SECONDS

cd "$VFU_BUILD"
export VFU_RERUN_LOG="$VFU_BUILD/reruns.log"
: >"$VFU_RERUN_LOG"
status=0
ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" "$@" || status=$?

minutes() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
result=passed
[ $status -eq 0 ] || result="FAILED (ctest exit status $status)"
reruns=$(wc -l <"$VFU_RERUN_LOG")
why=""
[ "$reruns" -eq 0 ] || why=": $(paste -sd ';' "$VFU_RERUN_LOG" | sed 's/;/; /g')"
echo "test.sh: $result in $(minutes $SECONDS) (build $(minutes $built)," \
    "tests $(minutes $((SECONDS - built)))), $reruns rerun(s)$why"
exit $status

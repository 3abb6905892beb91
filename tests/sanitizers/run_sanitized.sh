#!/usr/bin/env bash
# Builds the project in a tree of its own with a sanitizer and runs tests there.
#
#   run_sanitized.sh address SOURCE_DIR BUILD_DIR   AddressSanitizer, LeakSanitizer and
#                                                   UndefinedBehaviorSanitizer: every test
#   run_sanitized.sh thread SOURCE_DIR BUILD_DIR    ThreadSanitizer: the tests whose objects
#                                                   cross threads (worker, flow, log window)
#
# The tree is configured once and then built incrementally. Sanitizer reports go to files
# under BUILD_DIR/reports as well as making the process fail, so a report from a child
# process whose exit a test expects or ignores still fails this run. Exit status: 0 when the
# tests pass and no report was written.
#
# One exception: LeakSanitizer's own tracer can crash at a process's exit (see
# report_triage.sh). A test that failed only that way, its own result passing and no other
# report written, runs again alone, up to two more times, and passes when a run is clean. Any
# finding fails at once. Each such run is named in the output and, when VFU_RERUN_LOG names a
# file, added to it as a line.
set -euo pipefail

kind=$1
source_dir=$(cd "$2" && pwd)
build_dir=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

case "$kind" in
address)
    # The whole suite.
    targets=(all)
    tests_regex=""
    ;;
thread)
    targets=(sm_a_test sm_b_test flow_simulator_test log_window_test)
    tests_regex="^(sm_a_test|sm_b_test|flow_simulator_test|log_window_test)$"
    ;;
*)
    echo "run_sanitized.sh: the kind is address or thread, not '$kind'" >&2
    exit 64
    ;;
esac

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    CC=${SANITIZE_CC:-gcc} CXX=${SANITIZE_CXX:-g++} cmake -S "$source_dir" -B "$build_dir" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVFU_SANITIZE="$kind"
fi
cmake --build "$build_dir" -j 2 --target "${targets[@]}"

source "$here/options.sh"
source "$here/report_triage.sh"
reports="$build_dir/reports"
export_sanitizer_options "$reports"

# run_ctest ARGS...: ctest with a fresh reports folder.
run_ctest() {
    rm -rf "$reports"
    mkdir -p "$reports"
    ctest --output-on-failure "$@"
}

cd "$build_dir"
filter=()
[ -n "$tests_regex" ] && filter=(-R "$tests_regex")
status=0
run_ctest -j 2 "${filter[@]}" || status=$?
settle_run $status

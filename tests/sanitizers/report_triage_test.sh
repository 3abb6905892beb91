#!/usr/bin/env bash
# Checks report_triage.sh on report files and ctest logs written the way the sanitizers and
# ctest write them: only a crash of LeakSanitizer's tracer may lead to a rerun; a leak, an
# AddressSanitizer error, an UndefinedBehaviorSanitizer report or a failing test never does.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/report_triage.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# expect WHAT EXPECTED ACTUAL
expect() {
    if [ "$2" = "$3" ]; then
        echo "ok: $1"
    else
        echo "FAILED: $1: expected '$2', got '$3'"
        failures=$((failures + 1))
    fi
}

# reports NAME: a fresh report folder; the files to put in it follow as NAME=CONTENT pairs on
# the command line of write_reports.
write_reports() {
    local dir="$scratch/$1" pair
    shift
    mkdir -p "$dir"
    for pair in "$@"; do
        printf '%s' "${pair#*=}" >"$dir/${pair%%=*}"
    done
    echo "$dir"
}

tracer_crash='Tracer caught signal 11: addr=0x0 pc=0x7f3a2c1d4e10 sp=0x7f3a1f7fec90
==4242==LeakSanitizer has encountered a fatal error.
==4242==HINT: For debugging, try setting environment variable LSAN_OPTIONS=verbosity=1:log_threads=1
==4242==HINT: LeakSanitizer does not work under ptrace (strace, gdb, etc)
'

leak='
=================================================================
==4243==ERROR: LeakSanitizer: detected memory leaks

Direct leak of 7 byte(s) in 1 object(s) allocated from:
    #0 0x7f6885eb89cf in __interceptor_malloc ../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:69
    #1 0x556318fe0196 in main /work/flow/sm_b.cpp:4

SUMMARY: AddressSanitizer: 7 byte(s) leaked in 1 allocation(s).
'

use_after_free='=================================================================
==4244==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000014 at pc 0x55e7ff600262 bp 0x7ffe6e93bcd0 sp 0x7ffe6e93bcc8
READ of size 4 at 0x602000000014 thread T0
    #0 0x55e7ff600261 in main /work/worker/worker.cpp:2

SUMMARY: AddressSanitizer: heap-use-after-free /work/worker/worker.cpp:2 in main
==4244==ABORTING
'

ubsan='flow/sm_b.cpp:3:60: runtime error: signed integer overflow: 2147483647 + 1 cannot be represented in type '"'int'"'
    #0 0x56084cbae1dc in main /work/flow/sm_b.cpp:3
'

# A leak report that LeakSanitizer writes after its tracer came back: a finding.
crash_then_leak="$tracer_crash$leak"

# Report files, one at a time and together.
expect "no report" none "$(reports_kind "$(write_reports empty)")"
expect "tracer crash alone" tracer-crash \
    "$(reports_kind "$(write_reports crash asan.4242="$tracer_crash")")"
expect "tracer crashes in two processes" tracer-crash \
    "$(reports_kind "$(write_reports crashes asan.4242="$tracer_crash" asan.4250="$tracer_crash")")"
expect "leak" finding "$(reports_kind "$(write_reports leak asan.4243="$leak")")"
expect "AddressSanitizer error" finding \
    "$(reports_kind "$(write_reports uaf asan.4244="$use_after_free")")"
expect "UndefinedBehaviorSanitizer report" finding \
    "$(reports_kind "$(write_reports ubsan ubsan.4245="$ubsan")")"
expect "tracer crash and a leak in one file" finding \
    "$(reports_kind "$(write_reports mixed asan.4242="$crash_then_leak")")"
expect "tracer crash beside a leak of another process" finding \
    "$(reports_kind "$(write_reports two asan.4242="$tracer_crash" asan.4243="$leak")")"
expect "tracer line without LeakSanitizer's fatal error" finding \
    "$(reports_kind "$(write_reports half asan.4242="${tracer_crash%%$'\n'*}")")"
expect "LeakSanitizer's fatal error without the tracer's crash" finding \
    "$(reports_kind "$(write_reports no_tracer asan.4242="${tracer_crash#*$'\n'}")")"
expect "empty report file" finding "$(reports_kind "$(write_reports blank asan.4246=)")"

# A ctest log of three tests, as ctest writes Testing/Temporary/LastTest.log.
log_entry() { # log_entry NUMBER NAME RESULT OUTPUT
    printf '%s/4 Testing: %s\n%s/4 Test: %s\nCommand: "/build/%s"\nDirectory: /build\n' \
        "$1" "$2" "$1" "$2" "$2"
    printf '"%s" start time: Dec 16 08:00 UTC\nOutput:\n%s\n' "$2" "$(printf -- '-%.0s' {1..58})"
    printf '%s<end of output>\nTest time =   1.00 sec\n%s\nTest %s.\n\n' "$4" \
        "$(printf -- '-%.0s' {1..58})" "$3"
}
passing='********* Start testing of WindowE2ETest *********
PASS   : WindowE2ETest::upgrade_from_older_firmware()
Totals: 8 passed, 0 failed, 0 skipped, 0 blacklisted, 43560ms
********* Finished testing of WindowE2ETest *********
'
failing='FAIL!  : SmBTest::retries() Compared values are not the same
Totals: 4 passed, 1 failed, 0 skipped, 0 blacklisted, 120ms
'
died='PASS   : LogWindowTest::initTestCase()
'
two_programs="${passing}${failing}"
ub_at_exit="${passing}log/log_window.cpp:88:12: runtime error: member call on null pointer
"
log="$scratch/LastTest.log"
{
    echo "Start testing: Dec 16 08:00 UTC"
    log_entry 1 window_e2e_test_120dpi Failed "$passing"
    log_entry 2 sm_b_test Failed "$failing"
    log_entry 3 log_window_test Failed "$died"
    log_entry 4 log_window_dialog_test Failed "$ub_at_exit"
    echo "End testing: Dec 16 08:01 UTC"
} >"$log"

expect "one test's output from the log" "$passing" \
    "$(test_output window_e2e_test_120dpi "$log")"$'\n'
expect "no output for a test not in the log" "" "$(test_output sm_a_test "$log")"

passed() { if own_result_passed; then echo yes; else echo no; fi; }
expect "QtTest totals all passing" yes "$(passed <<<"$passing")"
expect "a failed test function" no "$(passed <<<"$failing")"
expect "two programs' totals, one failing" no "$(passed <<<"$two_programs")"
expect "no totals: the program died" no "$(passed <<<"$died")"
expect "UndefinedBehaviorSanitizer report after the totals" no "$(passed <<<"$ub_at_exit")"
expect "AddressSanitizer report in the output" no "$(passed <<<"$passing$use_after_free")"
expect "ThreadSanitizer report in the output" no \
    "$(passed <<<"${passing}WARNING: ThreadSanitizer: data race (pid=4247)")"

# What a run says of a test.
crash_dir="$scratch/crash"
expect "passed, no report" clean \
    "$(test_verdict 0 "$scratch/empty" window_e2e_test_120dpi "$log")"
expect "failed, no report" failed "$(test_verdict 8 "$scratch/empty" sm_b_test "$log")"
expect "passing test killed by the tracer's crash" tracer-crash \
    "$(test_verdict 1 "$crash_dir" window_e2e_test_120dpi "$log")"
expect "failing test and a tracer crash" failed "$(test_verdict 1 "$crash_dir" sm_b_test "$log")"
expect "dead test and a tracer crash" failed \
    "$(test_verdict 1 "$crash_dir" log_window_test "$log")"
expect "UndefinedBehaviorSanitizer report in the output and a tracer crash" failed \
    "$(test_verdict 1 "$crash_dir" log_window_dialog_test "$log")"
expect "passing test with a leak" failed \
    "$(test_verdict 1 "$scratch/leak" window_e2e_test_120dpi "$log")"
expect "passing test with a tracer crash beside a leak" failed \
    "$(test_verdict 1 "$scratch/two" window_e2e_test_120dpi "$log")"

# A whole sanitizer run: settle_run after a first ctest run, with a fake ctest. Each fake run
# takes the next of the scenario's lines "STATUS REPORT TEST=OUTPUT...": REPORT and OUTPUT name
# the variables above ("-" for no report); with STATUS not 0, every TEST failed.
run_ctest() {
    local line status report entries entry output n=0
    line=$(sed -n "$(($(wc -l <calls) + 1))p" runs)
    echo "$*" >>calls
    read -r status report entries <<<"$line"
    rm -rf "$reports"
    mkdir -p "$reports" Testing/Temporary
    [ "$report" = - ] || printf '%s' "${!report}" >"$reports/asan.$((4300 + n))"
    [ "$status" -eq 0 ] || : >Testing/Temporary/LastTestsFailed.log
    : >Testing/Temporary/LastTest.log
    for entry in $entries; do
        n=$((n + 1))
        output=${entry#*=}
        log_entry $n "${entry%%=*}" Failed "${!output}" >>Testing/Temporary/LastTest.log
        [ "$status" -eq 0 ] || echo "$n:${entry%%=*}" >>Testing/Temporary/LastTestsFailed.log
    done
    return "$status"
}

# scenario NAME RUN...: prints the run's exit status, how many ctest runs it made and how many
# reruns it logged, then the arguments of the reruns.
scenario() {
    local dir="$scratch/scenario_$1" status=0 result=0
    shift
    mkdir -p "$dir/Testing/Temporary"
    printf '%s\n' "$@" >"$dir/runs"
    # ctest leaves the failure list of an earlier run in place when every test passes.
    echo "1:window_e2e_test_120dpi" >"$dir/Testing/Temporary/LastTestsFailed.log"
    (
        cd "$dir"
        reports="$dir/reports"
        export VFU_RERUN_LOG="$dir/reruns"
        : >calls
        : >"$VFU_RERUN_LOG"
        run_ctest -j 2 || status=$?
        set +e
        (set -e && settle_run "$status") >output
        result=$?
        set -e
        echo "exit=$result runs=$(wc -l <calls) logged=$(wc -l <"$VFU_RERUN_LOG")" \
            "$(sed 1d calls | tr '\n' ' ')"
    )
}
e2e=window_e2e_test_120dpi
rerun="-R ^$e2e\$ "

expect "all pass" "exit=0 runs=1 logged=0 " "$(scenario pass "0 - sm_b_test=passing $e2e=passing")"
expect "a test fails, no report" "exit=8 runs=1 logged=0 " \
    "$(scenario fail "8 - sm_b_test=failing")"
expect "a leak" "exit=1 runs=1 logged=0 " "$(scenario leak "1 leak $e2e=passing")"
expect "a tracer crash, then a clean run" "exit=0 runs=2 logged=1 $rerun" \
    "$(scenario once "1 tracer_crash $e2e=passing" "0 - $e2e=passing")"
expect "two tracer crashes, then a clean run" "exit=0 runs=3 logged=2 $rerun$rerun" \
    "$(scenario twice "1 tracer_crash $e2e=passing" "1 tracer_crash $e2e=passing" \
        "0 - $e2e=passing")"
expect "three tracer crashes" "exit=1 runs=3 logged=2 $rerun$rerun" \
    "$(scenario thrice "1 tracer_crash $e2e=passing" "1 tracer_crash $e2e=passing" \
        "1 tracer_crash $e2e=passing" "0 - $e2e=passing")"
expect "a tracer crash, then a leak" "exit=1 runs=2 logged=1 $rerun" \
    "$(scenario then_leak "1 tracer_crash $e2e=passing" "1 leak $e2e=passing")"
expect "a tracer crash, then a failing test" "exit=1 runs=2 logged=1 $rerun" \
    "$(scenario then_fail "1 tracer_crash $e2e=passing" "1 - $e2e=failing")"
expect "a tracer crash in a failing test" "exit=1 runs=1 logged=0 " \
    "$(scenario crash_in_failing "1 tracer_crash $e2e=passing sm_b_test=failing")"
expect "a tracer crash in a process of a passing test" "exit=1 runs=1 logged=0 " \
    "$(scenario crash_in_passing "0 tracer_crash $e2e=passing")"
expect "tracer crashes in two tests" \
    "exit=0 runs=3 logged=2 $rerun-R ^window_e2e_test_96dpi\$ " \
    "$(scenario two_tests "1 tracer_crash $e2e=passing window_e2e_test_96dpi=passing" \
        "0 - $e2e=passing" "0 - window_e2e_test_96dpi=passing")"
expect "the reruns named with their reason" \
    "$e2e: LeakSanitizer's tracer crashed at exit, no finding" "$(cat "$scratch/scenario_once/reruns")"

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"

# Tells a sanitizer finding from a crash of LeakSanitizer itself. Sourced by run_sanitized.sh
# and by its test; defines functions only.
# shellcheck shell=bash
#
# At a process's exit LeakSanitizer stops every thread with a tracer of its own and scans the
# memory. That tracer can crash (a known upstream problem): the report file then holds only
#
#   Tracer caught signal 11: addr=0x... pc=0x... sp=0x...
#   ==1234==LeakSanitizer has encountered a fatal error.
#   ==1234==HINT: ...
#
# which says nothing about the program. Anything else in a report is a finding.

# report_is_tracer_crash FILE: true when FILE holds the tracer's crash and nothing else.
report_is_tracer_crash() {
    grep -qE '^(==[0-9]+==)?Tracer caught signal [0-9]+' "$1" &&
        grep -qE '^==[0-9]+==LeakSanitizer has encountered a fatal error\.$' "$1" &&
        ! grep -qvE -e '^(==[0-9]+==)?Tracer caught signal [0-9]+' \
            -e '^==[0-9]+==LeakSanitizer has encountered a fatal error\.$' \
            -e '^==[0-9]+==HINT: ' -e '^$' "$1"
}

# reports_kind DIR: prints "none" when DIR holds no report file, "tracer-crash" when every one
# is a tracer crash, and "finding" otherwise.
reports_kind() {
    local kind=none file
    for file in $(find "$1" -type f | sort); do
        if ! report_is_tracer_crash "$file"; then
            echo finding
            return
        fi
        kind=tracer-crash
    done
    echo "$kind"
}

# test_output NAME LOG: the output that ctest recorded for the test NAME in LOG (its
# Testing/Temporary/LastTest.log).
test_output() {
    awk -v name="$1" '
        /^[0-9]+\/[0-9]+ Test: / { found = (substr($0, index($0, ": ") + 2) == name); next }
        found && $0 == "Output:" { getline; inside = 1; next }
        inside && $0 == "<end of output>" { exit }
        inside { print }' "$2"
}

# own_result_passed: true when the QtTest output on standard input shows results, each with every
# test function passing, and holds no sanitizer report (UndefinedBehaviorSanitizer writes its
# reports to standard error).
own_result_passed() {
    local output
    output=$(cat)
    grep -qE '^Totals: [0-9]+ passed, 0 failed' <<<"$output" &&
        ! grep -qE '^Totals: [0-9]+ passed, [1-9]' <<<"$output" &&
        ! grep -qE 'runtime error:|ERROR: (AddressSanitizer|LeakSanitizer)|WARNING: ThreadSanitizer' \
            <<<"$output"
}

# test_verdict STATUS REPORTS NAME LOG: what a ctest run that ended with STATUS says of the test
# NAME, from the report folder REPORTS and ctest's LOG: "clean" (passed, no report),
# "tracer-crash" (only LeakSanitizer's tracer crashed: no other report, the test's own result
# passing) or "failed".
test_verdict() {
    local status=$1 reports=$2 name=$3 log=$4
    case $(reports_kind "$reports") in
    none)
        if [ "$status" -eq 0 ]; then echo clean; else echo failed; fi
        ;;
    tracer-crash)
        if test_output "$name" "$log" | own_result_passed; then
            echo tracer-crash
        else
            echo failed
        fi
        ;;
    *)
        echo failed
        ;;
    esac
}

# show_reports DIR: prints every report file in DIR.
show_reports() {
    local file
    echo "Sanitizer reports:"
    for file in $(find "$1" -type f | sort); do
        echo "==== $file"
        cat "$file"
    done
}

# settle_run STATUS: the exit status of a sanitizer run whose ctest run, in the current folder,
# ended with STATUS and left its reports in $reports. A test that failed only by a crash of
# LeakSanitizer's tracer runs again alone, through the caller's run_ctest ARGS... (ctest with a
# fresh $reports), up to two more times; each such run is named and, when VFU_RERUN_LOG names a
# file, added to it as a line.
settle_run() {
    local status=$1 log=Testing/Temporary/LastTest.log
    local why="LeakSanitizer's tracer crashed at exit, no finding"
    local failed=() name attempt verdict reruns=0
    case $(reports_kind "$reports") in
    none)
        return "$status"
        ;;
    finding)
        show_reports "$reports"
        return 1
        ;;
    esac

    # The failed tests tell which processes the tracer crashed in: each must have passed on
    # its own, and runs again alone, with reports of its own.
    show_reports "$reports"
    # (ctest keeps the list of an earlier run when every test passes.)
    if [ "$status" -ne 0 ] && [ -f Testing/Temporary/LastTestsFailed.log ]; then
        mapfile -t failed < <(cut -d: -f2- Testing/Temporary/LastTestsFailed.log)
    fi
    if [ ${#failed[@]} -eq 0 ]; then
        echo "LeakSanitizer's tracer crashed in a process whose test passed; which test that" \
            "was is unknown, so none runs again."
        return 1
    fi
    for name in "${failed[@]}"; do
        if [ "$(test_verdict 1 "$reports" "$name" "$log")" != tracer-crash ]; then
            echo "$name failed on its own, not only by the crash of LeakSanitizer's tracer."
            return 1
        fi
    done

    for name in "${failed[@]}"; do
        verdict=tracer-crash
        for attempt in 1 2; do
            [ "$verdict" = tracer-crash ] || break
            reruns=$((reruns + 1))
            echo "Running $name again ($attempt of at most 2): $why"
            if [ -n "${VFU_RERUN_LOG:-}" ]; then
                echo "$name: $why" >>"$VFU_RERUN_LOG"
            fi
            status=0
            run_ctest -R "^$name\$" || status=$?
            verdict=$(test_verdict "$status" "$reports" "$name" "$log")
            [ "$verdict" = clean ] || show_reports "$reports"
        done
        if [ "$verdict" != clean ]; then
            echo "$name did not pass cleanly when run again ($verdict)."
            return 1
        fi
    done
    echo "Passed after $reruns rerun(s) of ${failed[*]}: $why."
}

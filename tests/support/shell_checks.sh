# The PASS/FAIL lines of the tests written in bash, as QtTest prints them. Sourced.
#   check <what> <command...>   passes when the command succeeds (its output is dropped)
#   fail <what>                 a failure found otherwise
#   finish_checks               prints the totals; its status is the test's result
# shellcheck shell=bash
failures=0

check() {
    local what=$1
    shift
    if "$@" >/dev/null 2>&1; then
        echo "PASS   : $what"
    else
        echo "FAIL!  : $what"
        failures=$((failures + 1))
    fi
}

fail() {
    echo "FAIL!  : $*"
    failures=$((failures + 1))
}

finish_checks() {
    echo "Totals: $failures failed"
    [ "$failures" -eq 0 ]
}

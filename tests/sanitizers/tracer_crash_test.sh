#!/usr/bin/env bash
# Checks that the options of the sanitizer runs keep LeakSanitizer's tracer from crashing
# where tracer_crash_probe makes it crash, and that LeakSanitizer still finds a pointer held in
# a dynamic TLS block and still reports the block once that pointer is gone.
#   tracer_crash_test.sh PROBE LIBRARY
set -euo pipefail
probe=$1 library=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/options.sh"
source "$here/report_triage.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0

# Without intercept_tls_get_addr=0 the tracer must crash; if it no longer does, the probe shows
# nothing on this toolchain.
mkdir "$scratch/plain"
ASAN_OPTIONS="detect_leaks=1:log_path=$scratch/plain/asan" "$probe" "$library" || true
if [ "$(reports_kind "$scratch/plain")" != tracer-crash ]; then
    echo "FAILED: the probe no longer makes LeakSanitizer's tracer crash:"
    cat "$scratch"/plain/* 2>/dev/null || echo "(no report)"
    status=1
fi

# With the runs' options: no report at all, and a leak once the pointer is dropped.
export_sanitizer_options "$scratch/runs"
mkdir "$scratch/runs"
"$probe" "$library" || status=1
if [ "$(reports_kind "$scratch/runs")" != none ]; then
    echo "FAILED: with the options of the sanitizer runs:"
    cat "$scratch"/runs/*
    status=1
fi
export_sanitizer_options "$scratch/leak"
mkdir "$scratch/leak"
"$probe" "$library" leak || true
if ! grep -q "ERROR: LeakSanitizer: detected memory leaks" "$scratch"/leak/* 2>/dev/null; then
    echo "FAILED: with the options of the sanitizer runs, a dropped pointer is no leak:"
    cat "$scratch"/leak/* 2>/dev/null || echo "(no report)"
    status=1
fi
[ $status -eq 0 ] && echo "LeakSanitizer's tracer crashes without the options, not with them," \
    "and leaks are still found"
exit $status

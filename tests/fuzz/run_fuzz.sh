#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each of them for a fixed number of
# executions, starting from the committed seed corpus.
#
#   tests/fuzz/run_fuzz.sh --smoke [--build-dir DIR] [TARGET...]   20000 executions each (ctest)
#   tests/fuzz/run_fuzz.sh --long  [--build-dir DIR] [TARGET...]   10 million executions each
#   tests/fuzz/run_fuzz.sh --runs N [--build-dir DIR] [TARGET...]
#
# The build tree defaults to build-fuzz/ in the source root and is reused when it exists. Each
# target's output goes to DIR/logs/<target>.log; new corpus entries found go to
# DIR/corpus/<target> (the committed seeds are only read), crashing inputs to
# DIR/artifacts/<target>-crash-*. Exits non-zero on the first target that fails.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
all_targets=(otp_info fw_info device_list gui_settings)

runs=""
mode=""
build_dir="$root/build-fuzz"
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
    --smoke) mode=smoke runs=20000 ;;
    --long) mode=long runs=10000000 ;;
    --runs) mode=runs runs=$2; shift ;;
    --build-dir) build_dir=$2; shift ;;
    -h | --help) sed -n '2,13p' "$0"; exit 0 ;;
    -*) echo "run_fuzz.sh: unknown option $1" >&2; exit 64 ;;
    *) targets+=("$1") ;;
    esac
    shift
done
if [ -z "$mode" ]; then
    echo "run_fuzz.sh: give --smoke, --long or --runs N" >&2
    exit 64
fi
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")

cc=${FUZZ_CC:-clang-14}
cxx=${FUZZ_CXX:-clang++-14}
if ! command -v "$cxx" >/dev/null; then
    echo "run_fuzz.sh: $cxx not found (Debian packages clang-14 and libclang-rt-14-dev)" >&2
    exit 69
fi

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    CC=$cc CXX=$cxx cmake -S "$here/tree" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build_dir" -j 2 --target "${targets[@]/%/_fuzz}"

mkdir -p "$build_dir/logs" "$build_dir/artifacts"
# A fresh working corpus for the smoke run keeps it the same on every CI run; the longer runs
# build on what earlier runs found.
for target in "${targets[@]}"; do
    work="$build_dir/corpus/$target"
    [ "$mode" = smoke ] && rm -rf "$work"
    mkdir -p "$work"
    log="$build_dir/logs/$target.log"
    dict=()
    [ -f "$here/dict/$target.dict" ] && dict=(-dict="$here/dict/$target.dict")
    # Leak reports name where the memory was allocated; matching the Qt parser's known leak
    # (lsan_fuzz.supp) needs the full stack through Qt, which has no frame pointers. That
    # unwinding is slow, so only the settings target, the one that calls that parser, pays it.
    # intercept_tls_get_addr=0: as in the sanitizer runs of the suite (tests/sanitizers/
    # options.sh), it keeps LeakSanitizer's tracer from misreading a dynamic TLS block.
    asan_options=intercept_tls_get_addr=0
    [ "$target" = gui_settings ] && asan_options+=:fast_unwind_on_malloc=0
    start=$(date +%s)
    status=0
    ASAN_OPTIONS=$asan_options LSAN_OPTIONS="suppressions=$here/lsan_fuzz.supp:print_suppressions=0" \
        "$build_dir/${target}_fuzz" -runs="$runs" -timeout=60 -print_final_stats=1 \
        -artifact_prefix="$build_dir/artifacts/$target-" "${dict[@]}" \
        "$work" "$here/corpus/$target" >"$log" 2>&1 || status=$?
    seconds=$(($(date +%s) - start))
    executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    if [ $status -ne 0 ]; then
        echo "$target: FAILED (exit $status) after ${seconds} s; the end of $log:"
        tail -n 60 "$log"
        exit 1
    fi
    echo "$target: ${executed:-?} executions in ${seconds} s, no failure" \
        "(corpus $(find "$work" -type f | wc -l) files)"
done

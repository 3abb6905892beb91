#!/usr/bin/env bash
# The long fault campaign: runs one front end's campaign test for many rounds (one emulated
# fault each, then a plain second attempt) and prints a table of the faults, what the first
# attempt made of each, the invariant violations (goal 0) and the recoveries (the second attempt
# left the unit whole). Not part of the test suite; docs/reliability.md.
#
#   bench/fault_campaign.sh                     # 1000 rounds of vfu upgrade, a seed from the clock
#   bench/fault_campaign.sh --rounds 200 --seed 7
#   bench/fault_campaign.sh --front window --rounds 100 --jobs 4
#   bench/fault_campaign.sh --build build       # a tree already built (default: the bench's)
#
# --front names the front end: upgrade (vfu upgrade, the default), verify (vfu verify), watch
# (vfu watch, several units a round) or window (the window program). --jobs N runs N campaigns
# at once, job i with seed S+i and its share of the rounds, and sums them up in one table.
#
# A round that broke an invariant is named in the log with its seed and round; it replays alone
# with VFU_CAMPAIGN_SEED=<seed> VFU_CAMPAIGN_ROUND=<round> and the test the log's head names.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
rounds=1000
seed=$(($(date +%s) % 100000))
tree=$here/build/release
build_jobs=${BENCH_JOBS:-2}
front=upgrade
jobs=1

while [[ $# -gt 0 ]]; do
    case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --build) tree=$(cd "$2" && pwd); shift 2 ;;
    --front) front=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    *) echo "usage: $0 [--front upgrade|verify|watch|window] [--rounds N] [--seed S]" \
            "[--jobs N] [--build TREE]" >&2; exit 64 ;;
    esac
done

# The test of each front end, and the test function it runs (none: all).
case $front in
upgrade) target=vfu_fault_campaign_test; test=tests/cli/$target; function= ;;
verify | watch) target=vfu_bench_campaign_test; test=tests/cli/$target; function=$front ;;
window) target=window_fault_campaign_test; test=tests/emulated_unit/$target; function= ;;
*) echo "$0: no front end $front (upgrade, verify, watch, window)" >&2; exit 64 ;;
esac
if ! [[ $jobs =~ ^[1-9][0-9]*$ && $rounds =~ ^[1-9][0-9]*$ ]] || ((jobs > rounds)); then
    echo "$0: --jobs and --rounds take whole numbers, no more jobs than rounds" >&2
    exit 64
fi

mkdir -p "$here/build"
if [[ ! -f $tree/CMakeCache.txt ]]; then
    echo "== configuring the release tree in $tree"
    cmake -S "$root" -B "$tree" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_PROJECT_VanteloFirmwareUpgrade_INCLUDE="$here/probe/hook.cmake" >"$here/build/configure.log"
fi
echo "== building $target in $tree (-j$build_jobs)"
cmake --build "$tree" -j"$build_jobs" --target "$target" >"$here/build/campaign-build.log"

runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
logs=()
pids=()
status=0
for ((job = 0; job < jobs; ++job)); do
    job_seed=$((seed + job))
    job_rounds=$((rounds / jobs + (job < rounds % jobs ? 1 : 0)))
    log=$here/build/fault_campaign-$front-seed$job_seed.log
    logs+=("$log")
    echo "== $front: seed $job_seed, $job_rounds rounds; log: $log"
    # As ctest runs it (tests/CMakeLists.txt): English texts, no udev rule, a runtime folder of
    # its own (each job's: the window program takes its instance lock there); one row of many
    # rounds outlasts QtTest's 5 minutes per test function.
    mkdir -m 700 "$runtime/$job"
    {
        echo "test: $tree/$test $function"
        env LANGUAGE= LC_MESSAGES=C.UTF-8 VFU_UDEV_RULE_PATHS= XDG_RUNTIME_DIR="$runtime/$job" \
            QT_QPA_PLATFORM=offscreen QTEST_FUNCTION_TIMEOUT=$((job_rounds * 120 * 1000)) \
            VFU_CAMPAIGN_SEED="$job_seed" VFU_CAMPAIGN_ROUNDS="$job_rounds" \
            "$tree/$test" ${function:+"$function"} 2>&1
    } >"$log" &
    pids+=($!)
done
for pid in "${pids[@]}"; do
    wait "$pid" || status=$?
done

python3 - "$front" "$rounds" "${logs[@]}" <<'EOF_PY'
import collections, re, sys

front, wanted, logs = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
line = re.compile(r'round seed=(\d+) round=(\d+) kind=(\S+) fault="[^"]*" extra="([^"]*)" '
                  r'first=(\S+) second=(\S+) seconds=([\d.]+) (ok|violations=(\d+))')
rounds = collections.OrderedDict()  # kind -> list of (first, second, violations, extra)
seconds = 0.0
violating = []  # (seed, round) of each round that broke an invariant
for log in logs:
    for text in open(log, errors="replace"):
        m = line.search(text)
        if not m:
            continue
        kind, extra, first, second = m.group(3), m.group(4), m.group(5), m.group(6)
        violations = int(m.group(9) or 0)
        rounds.setdefault(kind, []).append((first, second, violations, extra))
        if violations and (m.group(1), m.group(2)) not in violating:
            violating.append((m.group(1), m.group(2)))
        seconds += float(m.group(7))

# A watch round has one line per unit: its rounds are the units' lines.
done = sum(len(v) for v in rounds.values())
results = sorted({r[0] for v in rounds.values() for r in v})
def whole(result):
    # The window's result may name where it settled, then where it ended: "B1:not-back,B6:ok".
    return result in ("upgraded", "verified") or result.split(",")[-1].startswith("B6")
head = ["fault", "rounds", "with quirk/return"] + ["first " + r for r in results] + \
       ["violations", "recovered"]
table = []
for kind, v in sorted(rounds.items()):
    table.append([kind, len(v), sum(1 for r in v if r[3])] +
                 [sum(1 for r in v if r[0] == res) for res in results] +
                 [sum(r[2] for r in v), sum(1 for r in v if whole(r[1]))])
total = ["all", done, sum(row[2] for row in table)] + \
        [sum(row[3 + i] for row in table) for i in range(len(results))] + \
        [sum(row[-2] for row in table), sum(row[-1] for row in table)]
widths = [max(len(str(x)) for x in col) for col in zip(head, *table, total)]
print("front end: %s, %d job(s)" % (front, len(logs)))
for row in [head] + table + [total]:
    print("  ".join(str(x).ljust(w) if i == 0 else str(x).rjust(w)
                    for i, (x, w) in enumerate(zip(row, widths))))
print()
unit_lines = " (lines: one per unit)" if front == "watch" else ""
print("rounds: %d of %d%s, %.0f s" % (done, wanted, unit_lines, seconds))
print("invariant violations: %d (goal 0)" % total[-2])
print("recoveries (second attempt whole): %d of %d" % (total[-1], done))
if done < wanted:
    print("the campaign ended early: see the logs")
for seed, round in violating:
    print("violation: seed %s round %s (see the logs)" % (seed, round))
EOF_PY
exit $status

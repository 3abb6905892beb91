#!/usr/bin/env bash
# The long fault campaign: runs tests/cli/vfu_fault_campaign_test for one seed and many rounds
# (one emulated fault each, then a plain second upgrade) and prints a table of the faults, what
# the first upgrade made of each, the invariant violations (goal 0) and the recoveries (the
# second upgrade left the unit whole). Not part of the test suite; docs/reliability.md.
#
#   bench/fault_campaign.sh                     # 1000 rounds of a seed from the clock, hours
#   bench/fault_campaign.sh --rounds 200 --seed 7
#   bench/fault_campaign.sh --build build       # a tree already built (default: the bench's)
#
# A round that broke an invariant is named in the log with its seed and round; it replays alone
# with VFU_CAMPAIGN_SEED=<seed> VFU_CAMPAIGN_ROUND=<round> <tree>/tests/cli/vfu_fault_campaign_test.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
rounds=1000
seed=$(($(date +%s) % 100000))
tree=$here/build/release
jobs=${BENCH_JOBS:-2}

while [[ $# -gt 0 ]]; do
    case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --build) tree=$(cd "$2" && pwd); shift 2 ;;
    *) echo "usage: $0 [--rounds N] [--seed S] [--build TREE]" >&2; exit 64 ;;
    esac
done

mkdir -p "$here/build"
if [[ ! -f $tree/CMakeCache.txt ]]; then
    echo "== configuring the release tree in $tree"
    cmake -S "$root" -B "$tree" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_PROJECT_VanteloFirmwareUpgrade_INCLUDE="$here/probe/hook.cmake" >"$here/build/configure.log"
fi
echo "== building vfu_fault_campaign_test in $tree (-j$jobs)"
cmake --build "$tree" -j"$jobs" --target vfu_fault_campaign_test >"$here/build/campaign-build.log"

log=$here/build/fault_campaign-seed$seed.log
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
echo "== seed $seed, $rounds rounds; log: $log"
status=0
# As ctest runs it (tests/CMakeLists.txt): English texts, no udev rule, a runtime folder of its
# own; one row of many rounds outlasts QtTest's 5 minutes per test function.
env LANGUAGE= LC_MESSAGES=C.UTF-8 VFU_UDEV_RULE_PATHS= XDG_RUNTIME_DIR="$runtime" \
    QTEST_FUNCTION_TIMEOUT=$((rounds * 120 * 1000)) \
    VFU_CAMPAIGN_SEED="$seed" VFU_CAMPAIGN_ROUNDS="$rounds" \
    "$tree/tests/cli/vfu_fault_campaign_test" >"$log" 2>&1 || status=$?

python3 - "$log" "$rounds" <<'EOF'
import collections, re, sys

log, wanted = sys.argv[1], int(sys.argv[2])
line = re.compile(r'round seed=(\d+) round=(\d+) kind=(\S+) fault="[^"]*" extra="([^"]*)" '
                  r'first=(\S+) second=(\S+) seconds=([\d.]+) (ok|violations=(\d+))')
rounds = collections.OrderedDict()  # kind -> list of (first, second, violations, extra)
seconds = 0.0
for text in open(log, errors="replace"):
    m = line.search(text)
    if not m:
        continue
    kind, extra, first, second = m.group(3), m.group(4), m.group(5), m.group(6)
    violations = int(m.group(9) or 0)
    rounds.setdefault(kind, []).append((first, second, violations, extra))
    seconds += float(m.group(7))

done = sum(len(v) for v in rounds.values())
results = sorted({r[0] for v in rounds.values() for r in v})
whole = ("upgraded", "verified")
head = ["fault", "rounds", "with quirk/return"] + ["first " + r for r in results] + \
       ["violations", "recovered"]
table = []
for kind, v in sorted(rounds.items()):
    table.append([kind, len(v), sum(1 for r in v if r[3])] +
                 [sum(1 for r in v if r[0] == res) for res in results] +
                 [sum(r[2] for r in v), sum(1 for r in v if r[1] in whole)])
total = ["all", done, sum(row[2] for row in table)] + \
        [sum(row[3 + i] for row in table) for i in range(len(results))] + \
        [sum(row[-2] for row in table), sum(row[-1] for row in table)]
widths = [max(len(str(x)) for x in col) for col in zip(head, *table, total)]
for row in [head] + table + [total]:
    print("  ".join(str(x).ljust(w) if i == 0 else str(x).rjust(w)
                    for i, (x, w) in enumerate(zip(row, widths))))
print()
print("rounds: %d of %d, %.0f s" % (done, wanted, seconds))
print("invariant violations: %d (goal 0)" % total[-2])
print("recoveries (second upgrade whole): %d of %d" % (total[-1], done))
if done < wanted:
    print("the campaign ended early: see the log")
EOF
grep -o 'seed [0-9]* round [0-9]*' "$log" | sort -u -k4n | while read -r where; do
    echo "violation: $where (see the log)"
done
exit $status

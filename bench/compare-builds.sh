#!/usr/bin/env bash
# Compares two builds of krevo_bench on a noisy machine: runs them in turn, pinned to one core, for several rounds
# and prints each benchmark's fastest repetition ("frame", "sample" or "event" counter, ns) for either build.
#   bench/compare-builds.sh OLD_BENCH NEW_BENCH [FILTER] [CORE] [ROUNDS]
set -euo pipefail
old=$1 new=$2 filter=${3:-BM_BusyInstrument} core=${4:-0} rounds=${5:-4}
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

for round in $(seq "$rounds"); do
    for build in old new; do
        taskset -c "$core" "${!build}" --benchmark_filter="$filter" --benchmark_repetitions=5 \
            --benchmark_min_time=0.1 --benchmark_format=json > "$results/$build-$round.json" 2>/dev/null
    done
done

python3 - "$results" "$old" "$new" <<'PY'
import glob, json, os, sys
folder, paths = sys.argv[1], {"old": sys.argv[2], "new": sys.argv[3]}
for build in ("old", "new"):
    best = {}
    for path in glob.glob(os.path.join(folder, build + "-*.json")):
        for run in json.load(open(path))["benchmarks"]:
            if run.get("run_type") != "iteration":
                continue
            for counter in ("frame", "sample", "event"):
                if counter in run:
                    best[run["run_name"]] = min(best.get(run["run_name"], float("inf")), run[counter] * 1e9)
    print(f"{build}: {paths[build]}")
    for name in sorted(best):
        print(f"  {name:34s} {best[name]:8.1f} ns")
PY

#!/usr/bin/env bash
# The record's mapping cost per file (map_report over MediaInfo reports already parsed, and
# parse + map) of this build against a baseline build of another commit, side by side: the two
# analysis_bench programs run in turns over the same reports (tests/fuzz/seeds), and the ratio
# of their median times is printed per report. Target: <= 1.1x.
# Usage: bench/mapping_ratio.sh BASELINE_BUILD_DIR [rounds, default 5]
#   (build the baseline with: git worktree add /tmp/base COMMIT && cmake -S /tmp/base -B
#    /tmp/base/build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build /tmp/base/build
#    --target analysis_bench)
# Measured on 2 cores shared with other builds (load ~15), RelWithDebInfo, 3 rounds, against the
# commit before the delivery fields: map_report alone 1.49x (h264_aac, 1.92 -> 2.87 us), 1.93x
# (hevc10_two_audio, 2.68 -> 5.17 us), 2.18x (xvid_mp3, 1.84 -> 4.03 us); parse + map 1.16x,
# 1.31x, 1.07x. Over the 1.1x target: each new field is one more look-up, and a track's members
# are searched one by one (the parsed report keeps MediaInfo's order).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KVR_BUILD:-$root/build}
base=${1:?usage: bench/mapping_ratio.sh BASELINE_BUILD_DIR [rounds]}
rounds=${2:-5}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kvr-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
for program in "$base/analysis_bench" "$build/analysis_bench"; do
  [ -x "$program" ] || { echo "no $program: build its analysis_bench first" >&2; exit 1; }
done
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
for i in $(seq "$rounds"); do
  for side in base new; do
    program=$build/analysis_bench
    [ "$side" = base ] && program=$base/analysis_bench
    "$program" --benchmark_filter='map_report' --benchmark_min_time=0.2 \
      --benchmark_format=json > "$scratch/$side-$i.json" 2>/dev/null
  done
done
python3 - "$scratch" "$rounds" <<'PY'
import json, statistics, sys
d, rounds = sys.argv[1], int(sys.argv[2])
def times(side):
    out = {}
    for i in range(1, rounds + 1):
        for b in json.load(open(f"{d}/{side}-{i}.json"))["benchmarks"]:
            out.setdefault(f'{b["name"]} {b.get("label", "")}', []).append(b["cpu_time"])
    return {k: statistics.median(v) for k, v in out.items()}
base, new = times("base"), times("new")
worst = 0
for name in base:
    if name not in new:
        continue
    ratio = new[name] / base[name]
    worst = max(worst, ratio)
    print(f"{name:45} before {base[name] / 1000:8.2f} us  after {new[name] / 1000:8.2f} us  {ratio:.2f}x")
print(f"largest ratio {worst:.2f}x (target <= 1.1)")
PY

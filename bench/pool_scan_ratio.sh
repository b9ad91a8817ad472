#!/usr/bin/env bash
# A first scan (no results cache: `kestrova scan` keeps none) of small real media files by the
# analyser pool (kestrova-analyser beside the program, MediaInfo's library kept loaded) against
# the per-file path (KVR_MEDIAINFO set: one mediainfo process per file) and against bare
# `xargs -P N mediainfo --Output=JSON --ParseSpeed=0`, N = 2 and 4. The three run in turns
# (xargs, pool, per-file, xargs, ...) so that a change in the machine's load hits all alike.
# The library's own time is measured in the same turns: one kestrova-analyser answering every
# file on one thread, and N of them side by side, each with its share of the files (the
# library's own speed with N workers on this machine, no host in between).
# Reported: wall-clock and CPU (user + system of the process tree) per run, the ratios, and the
# peak resident memory of the pool's scan (its process tree: kestrova and its helpers,
# sampled every 0.1 s in one more scan, outside the timed ones).
# Usage: bench/pool_scan_ratio.sh [rounds, default 1] [copies of the six fixtures, default 400]
set -euo pipefail
source "$(dirname "$0")/jobs_common.sh"
rounds=${1:-1}
copies=${2:-400}
kestrova=$build/kestrova
[ -x "$kestrova" ] && [ -x "$build/kestrova-analyser" ] ||
  { echo "no $kestrova or kestrova-analyser: build first (or set KVR_BUILD)" >&2; exit 1; }
copy_media_fixtures "$copies"
mediainfo_program=$(command -v mediainfo)
# The library's own requests: every file, and the same split into N shares.
find "$media" -type f | python3 -c 'import json,sys; [print(json.dumps({"path": l.rstrip("\n")})) for l in sys.stdin]' > "$scratch/requests"
for n in 2 4; do split -n "l/$n" "$scratch/requests" "$scratch/share$n."; done
start_ms=$( { /usr/bin/time -f '%e' "$kestrova" scan -q -f jsonl "$root/tests/fixtures/media/tone.flac" > /dev/null; } 2>&1 | tail -1)
echo "kestrova scan of one file (start-up, in every scan below): ${start_ms}s"

measure() {
  local out=$1; shift
  /usr/bin/time -f '%e %U %S' -a -o "$out" "$@"
}
# The largest sum of resident memory (KiB) of kestrova and its helpers while the scan runs.
peak_memory() {
  local peak=0 sum
  while kill -0 "$1" 2>/dev/null; do
    # The scan's own process tree only: other programs of the same names may be running.
    sum=$(ps -eo pid=,ppid=,rss= | awk -v top="$1" '{parent[$1] = $2; rss[$1] = $3}
      END {for (p in parent) {q = p; while (q in parent && q != top) q = parent[q]; if (q == top) s += rss[p]} print s + 0}')
    ((sum > peak)) && peak=$sum
    sleep 0.1
  done
  echo "$peak"
}
for n in 2 4; do
  : > "$scratch/base$n"; : > "$scratch/pool$n"; : > "$scratch/perfile$n"; : > "$scratch/lib1_$n"; : > "$scratch/libn$n"
  for _ in $(seq "$rounds"); do
    measure "$scratch/lib1_$n" sh -c "'$build/kestrova-analyser' < '$scratch/requests' > /dev/null"
    measure "$scratch/libn$n" sh -c "for f in '$scratch'/share$n.*; do '$build/kestrova-analyser' < \"\$f\" > /dev/null & done; wait"
    measure "$scratch/base$n" sh -c "find '$media' -type f -print0 | xargs -0 -n 1 -P $n mediainfo --Output=JSON --ParseSpeed=0 > /dev/null"
    measure "$scratch/pool$n" sh -c "env -u DISPLAY -u KVR_MEDIAINFO '$kestrova' scan -q -j $n -f jsonl '$media' > '$scratch/pool.jsonl'"
    measure "$scratch/perfile$n" sh -c "env -u DISPLAY KVR_MEDIAINFO='$mediainfo_program' '$kestrova' scan -q -j $n -f jsonl '$media' > '$scratch/perfile.jsonl'"
  done
  # Memory in a run of its own: sampling the process tree takes CPU from the timed runs.
  env -u DISPLAY -u KVR_MEDIAINFO "$kestrova" scan -q -j "$n" -f jsonl "$media" > /dev/null &
  scan=$!
  echo "N=$n: pool peak memory $(( $(peak_memory "$scan") / 1024 )) MiB (kestrova + helpers)"
  wait "$scan"
  cmp -s "$scratch/pool.jsonl" "$scratch/perfile.jsonl" && echo "N=$n: records identical" ||
    echo "N=$n: RECORDS DIFFER between the pool and the per-file path"
  python3 - "$scratch/base$n" "$scratch/pool$n" "$scratch/perfile$n" "$scratch/lib1_$n" "$scratch/libn$n" "$n" "$count" <<'PY'
import sys
def load(p):
    rows = [list(map(float, l.split())) for l in open(p) if l.strip()]
    return sum(r[0] for r in rows) / len(rows), sum(r[1] + r[2] for r in rows) / len(rows)
(bw, bc), (pw, pc), (fw, fc), (l1w, l1c), (lnw, lnc) = (load(p) for p in sys.argv[1:6])
n, count = int(sys.argv[6]), int(sys.argv[7])
per_worker = pw * 1000 * n / count
library = l1w * 1000 / count
print(f"N={n}: xargs {bw:.2f}s wall {bc:.2f}s cpu; per-file {fw:.2f}s wall {fc:.2f}s cpu;"
      f" pool {pw:.2f}s wall {pc:.2f}s cpu ({per_worker:.2f} ms per file per worker)")
print(f"N={n}: library alone: one thread {l1w:.2f}s wall ({library:.2f} ms per file),"
      f" {n} side by side {lnw:.2f}s wall ({lnw * 1000 * n / count:.2f} ms per file per worker)")
print(f"N={n}: per-file / pool: wall {fw / pw:.2f}x, cpu {fc / pc:.2f}x;"
      f" xargs / pool: wall {bw / pw:.2f}x, cpu {bc / pc:.2f}x")
print(f"N={n}: pool per file per worker / library one thread: {per_worker / library:.2f}x;"
      f" pool / library {n} side by side: wall {pw / lnw:.2f}x, cpu {pc / lnc:.2f}x")
PY
done

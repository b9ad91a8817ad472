#!/usr/bin/env bash
# A first scan (no results cache: `kestrova scan` keeps none) of small real media files by the
# analyser pool (kestrova-analyser beside the program, MediaInfo's library kept loaded) against
# the per-file path (KVR_MEDIAINFO set: one mediainfo process per file) and against bare
# `xargs -P N mediainfo --Output=JSON --ParseSpeed=0`, N = 2 and 4. The three run in turns
# (xargs, pool, per-file, xargs, ...) so that a change in the machine's load hits all alike.
# Reported: wall-clock and CPU (user + system of the process tree) per run, the ratios, and the
# peak resident memory of the pool's scan (its process tree: kestrova and its helpers,
# sampled every 0.1 s).
# Usage: bench/pool_scan_ratio.sh [rounds, default 1] [copies of the six fixtures, default 400]
set -euo pipefail
source "$(dirname "$0")/jobs_common.sh"
rounds=${1:-1}
copies=${2:-400}
kestrova=$build/kestrova
[ -x "$kestrova" ] && [ -x "$build/kestrova-analyser" ] ||
  { echo "no $kestrova or kestrova-analyser: build first (or set KVR_BUILD)" >&2; exit 1; }
media=$scratch/media
mkdir -p "$media"
fixtures=("$root"/tests/fixtures/media/{h264_aac.mp4,vp9_opus.webm,tone.flac,xvid_mp3.avi,hevc10_two_audio.mkv,wmv2_wma.wmv})
for i in $(seq -w 1 "$copies"); do
  for f in "${fixtures[@]}"; do cp "$f" "$media/$i-${f##*/}"; done
done
count=$(find "$media" -type f | wc -l)
cat "$media"/* > /dev/null
machine_state
echo "files: $count ($(du -sh "$media" | cut -f1)), mediainfo $(mediainfo --Version | tail -1)"
mediainfo_program=$(command -v mediainfo)
# The library's own single-thread time per file: one helper answering every file in turn.
find "$media" -type f | python3 -c 'import json,sys; [print(json.dumps({"path": l.rstrip("\n")})) for l in sys.stdin]' > "$scratch/requests"
start=$(date +%s.%N)
"$build/kestrova-analyser" < "$scratch/requests" > /dev/null
library_ms=$(python3 -c "import sys; print(f'{(float(sys.argv[2]) - float(sys.argv[1])) * 1000 / int(sys.argv[3]):.2f}')" "$start" "$(date +%s.%N)" "$count")
echo "library alone (one helper, one thread): $library_ms ms per file"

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
  : > "$scratch/base$n"; : > "$scratch/pool$n"; : > "$scratch/perfile$n"
  for _ in $(seq "$rounds"); do
    measure "$scratch/base$n" sh -c "find '$media' -type f -print0 | xargs -0 -n 1 -P $n mediainfo --Output=JSON --ParseSpeed=0 > /dev/null"
    measure "$scratch/pool$n" sh -c "env -u DISPLAY -u KVR_MEDIAINFO '$kestrova' scan -q -j $n -f jsonl '$media' > '$scratch/pool.jsonl'" &
    scan=$!
    sleep 0.05
    echo "N=$n: pool peak memory $(( $(peak_memory "$scan") / 1024 )) MiB (kestrova + helpers)"
    wait "$scan"
    measure "$scratch/perfile$n" sh -c "env -u DISPLAY KVR_MEDIAINFO='$mediainfo_program' '$kestrova' scan -q -j $n -f jsonl '$media' > '$scratch/perfile.jsonl'"
  done
  cmp -s "$scratch/pool.jsonl" "$scratch/perfile.jsonl" && echo "N=$n: records identical" ||
    echo "N=$n: RECORDS DIFFER between the pool and the per-file path"
  python3 - "$scratch/base$n" "$scratch/pool$n" "$scratch/perfile$n" "$n" "$count" <<'PY'
import sys
def load(p):
    rows = [list(map(float, l.split())) for l in open(p) if l.strip()]
    return sum(r[0] for r in rows) / len(rows), sum(r[1] + r[2] for r in rows) / len(rows)
(bw, bc), (pw, pc), (fw, fc) = (load(p) for p in sys.argv[1:4])
n, count = sys.argv[4], int(sys.argv[5])
print(f"N={n}: xargs {bw:.2f}s wall {bc:.2f}s cpu; per-file {fw:.2f}s wall {fc:.2f}s cpu;"
      f" pool {pw:.2f}s wall {pc:.2f}s cpu ({pw * 1000 * int(n) / count:.2f} ms per file per worker)")
print(f"N={n}: per-file / pool: wall {fw / pw:.2f}x, cpu {fc / pc:.2f}x;"
      f" xargs / pool: wall {bw / pw:.2f}x, cpu {bc / pc:.2f}x")
PY
done

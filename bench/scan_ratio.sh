#!/usr/bin/env bash
# Scan overhead: scan_paths through kestrova-bridge over 600 small real media files against
# the bare per-file mediainfo runs with the same parallelism (xargs -P N). The two run in
# turns (baseline, ours, baseline, ours, ...) so that a change in the machine's load hits
# both alike. Reported: wall-clock ratio and CPU ratio (user + system of the whole process
# tree). Target: wall ratio at most 1.05 for N = 2 and N = 4.
# Usage: bench/scan_ratio.sh [rounds]
set -euo pipefail
source "$(dirname "$0")/jobs_common.sh"
rounds=${1:-2}
copy_media_fixtures 100

# Appends "wall user system" of one command to a file.
measure() {
  local out=$1; shift
  /usr/bin/time -f '%e %U %S' -a -o "$out" "$@"
}
for n in 2 4; do
  request scan_paths "{\"paths\":[\"$media\"],\"recursive\":true,\"concurrency\":$n}" > "$scratch/scan$n.json"
  : > "$scratch/base$n"; : > "$scratch/ours$n"
  for _ in $(seq "$rounds"); do
    measure "$scratch/base$n" sh -c "find '$media' -type f -print0 | xargs -0 -n 1 -P $n mediainfo --Output=JSON --ParseSpeed=0 > /dev/null"
    measure "$scratch/ours$n" sh -c "KVR_MEDIAINFO=/usr/bin/mediainfo '$bridge' < '$scratch/scan$n.json' > /dev/null 2>&1"
  done
  python3 - "$scratch/base$n" "$scratch/ours$n" "$n" <<'PY'
import sys
def load(p):
    rows = [list(map(float, l.split())) for l in open(p) if l.strip()]
    return sum(r[0] for r in rows) / len(rows), sum(r[1] + r[2] for r in rows) / len(rows)
bw, bc = load(sys.argv[1]); ow, oc = load(sys.argv[2])
print(f"N={sys.argv[3]}: xargs {bw:.2f}s wall {bc:.2f}s cpu, scan_paths {ow:.2f}s wall {oc:.2f}s cpu;"
      f" ratio wall {ow / bw:.3f} (target <= 1.05), cpu {oc / bc:.3f}")
PY
done

#!/usr/bin/env bash
# The terminal scan: `kestrova scan` over 600 small real media files (by default) against the bare
# per-file mediainfo runs with the same parallelism (xargs -P N). The two run in turns
# (baseline, ours, baseline, ours, ...) so that a change in the machine's load hits both alike.
# Reported: wall-clock ratio and CPU ratio (user + system of the whole process tree), for the
# JSON-lines output and for the table.
# Usage: bench/cli_scan_ratio.sh [rounds] [copies of the six fixtures, default 100]
set -euo pipefail
source "$(dirname "$0")/jobs_common.sh"
rounds=${1:-2}
copies=${2:-100}
kestrova=$build/kestrova
[ -x "$kestrova" ] || { echo "no $kestrova: build first (or set KVR_BUILD)" >&2; exit 1; }
copy_media_fixtures "$copies"

# Appends "wall user system" of one command to a file.
measure() {
  local out=$1; shift
  /usr/bin/time -f '%e %U %S' -a -o "$out" "$@"
}
for n in 2 4; do
  : > "$scratch/base$n"; : > "$scratch/jsonl$n"; : > "$scratch/table$n"
  for _ in $(seq "$rounds"); do
    measure "$scratch/base$n" sh -c "find '$media' -type f -print0 | xargs -0 -n 1 -P $n mediainfo --Output=JSON --ParseSpeed=0 > /dev/null"
    measure "$scratch/jsonl$n" sh -c "env -u DISPLAY '$kestrova' scan -q -j $n -f jsonl '$media' > /dev/null"
    measure "$scratch/table$n" sh -c "env -u DISPLAY '$kestrova' scan -q -j $n '$media' > /dev/null"
  done
  python3 - "$scratch/base$n" "$scratch/jsonl$n" "$scratch/table$n" "$n" <<'PY'
import sys
def load(p):
    rows = [list(map(float, l.split())) for l in open(p) if l.strip()]
    return sum(r[0] for r in rows) / len(rows), sum(r[1] + r[2] for r in rows) / len(rows)
bw, bc = load(sys.argv[1])
for name, path in (("scan -f jsonl", sys.argv[2]), ("scan (table)", sys.argv[3])):
    ow, oc = load(path)
    print(f"N={sys.argv[4]}: xargs {bw:.2f}s wall {bc:.2f}s cpu, kestrova {name} {ow:.2f}s wall"
          f" {oc:.2f}s cpu; ratio wall {ow / bw:.3f}, cpu {oc / bc:.3f}")
PY
done

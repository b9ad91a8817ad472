#!/usr/bin/env bash
# How long a terminal command takes to start: `kestrova scan` of one small media file against
# `mediainfo --Output=JSON` of the same file, measured in the same run by hyperfine (warm-up
# runs first, then the medians; on a busy machine run it twice). The ratio is the whole price of the terminal command over the bare tool: loading
# the program and its libraries, starting the analyser helper, mapping and writing the record.
# Goal: 1.2 or less. The CPU ratio (user + system of the process tree) is shown beside it: a
# busy machine disturbs it less than the wall time.
#   KVR_BUILD=path   the build whose kestrova is measured (default: build/)
# Usage: bench/start_ratio.sh [runs, default 40] [file, default tests/fixtures/media/tone.flac]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kestrova=${KVR_BUILD:-$root/build}/kestrova
runs=${1:-40}
file=${2:-$root/tests/fixtures/media/tone.flac}
[ -x "$kestrova" ] || { echo "no $kestrova: build first (or set KVR_BUILD)" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is missing (scripts/setup)" >&2; exit 1; }
scratch=$(mktemp -d /tmp/kvr-start.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); $(mediainfo --Version | tail -1)"
echo "window libraries loaded by a terminal command: $(
  LD_DEBUG=libs env -u DISPLAY -u WAYLAND_DISPLAY "$kestrova" --version 2>&1 >/dev/null \
    | grep -Eo 'calling init: [^ ]*lib(gtk|gdk|webkit|javascriptcore)[^ ]*' | wc -l)"
# The quick parse of the terminal command (--ParseSpeed=0) against the same parse of the
# tool; without a display, as over SSH.
hyperfine --shell=none --warmup 3 --runs "$runs" --export-json "$scratch/runs.json" \
  -n mediainfo "mediainfo --ParseSpeed=0 --Output=JSON $file" \
  -n "kestrova scan" "env -u DISPLAY -u WAYLAND_DISPLAY $kestrova scan -q -f json $file" \
  >"$scratch/hyperfine.log" || { cat "$scratch/hyperfine.log"; exit 1; }
python3 - "$scratch/runs.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
base, ours = results["mediainfo"], results["kestrova scan"]
for name, r in (("mediainfo --Output=JSON", base), ("kestrova scan", ours)):
    print(f"{name:24} median {r['median'] * 1000:7.1f} ms  mean {r['mean'] * 1000:7.1f} ms"
          f" ± {r['stddev'] * 1000:5.1f}  user {r['user'] * 1000:6.1f} ms  system {r['system'] * 1000:6.1f} ms")
cpu = lambda r: r["user"] + r["system"]
print(f"ratio (median wall): {ours['median'] / base['median']:.2f}  (goal: 1.2 or less);"
      f" cpu (user + system, helper included): {cpu(ours) / cpu(base):.2f}")
PY

#!/usr/bin/env bash
# The quick scan with its second pass (a file whose quick parse leaves a shown figure empty is
# parsed again in full) against the quick parse alone (KVR_QUICK_ONLY=1, a switch of the test
# build in build/test-programs/: the records of a headers-only scan) and against the full parse (--thorough: --ParseSpeed=1 for every file),
# side by side in turns, first scans through the analyser helpers (`kestrova scan`, no cache).
# Reported: wall-clock per scan and the ratios, and how many shown figures (duration, overall
# bitrate, video bitrate, frame rate, frame-rate mode, each audio bitrate) of each quick scan
# differ from the full parse's.
# The file set: every media fixture (tests/fixtures/media) and the DASH manifest, $2 copies
# each. Every fixture is below the size that a quick scan parses in full at once, so this set
# measures that path (a full parse of a small file against its quick parse), not the second
# pass of larger files.
# Usage: bench/second_pass_ratio.sh [rounds, default 3] [copies, default 20] [jobs, default 2]
set -euo pipefail
source "$(dirname "$0")/jobs_common.sh"
rounds=${1:-3}
copies=${2:-20}
jobs=${3:-2}
# The test build: only it has the KVR_QUICK_ONLY switch (the same program otherwise; all three
# runs use it).
kestrova=$build/test-programs/kestrova
media=$scratch/media
mkdir -p "$media"
for i in $(seq -w 1 "$copies"); do
  mkdir -p "$media/$i"
  cp "$root"/tests/fixtures/media/* "$media/$i/"
  cp -r "$root"/tests/fixtures/playlist "$media/$i/"
done
count=$(find "$media" -type f | wc -l)
find "$media" -type f -exec cat {} + > /dev/null
machine_state
echo "files: $count ($(du -sh "$media" | cut -f1)), jobs $jobs, mediainfo $(mediainfo --Version | tail -1)"
run() {  # name, an environment entry or "", extra scan options
  local name=$1; shift
  /usr/bin/time -f '%e' -a -o "$scratch/t_$name" sh -c "env -u DISPLAY -u KVR_MEDIAINFO ${1:-} \
    '$kestrova' scan -q ${2:-} -j $jobs -f jsonl '$media' > '$scratch/$name.jsonl'" || true
}
for _ in $(seq "$rounds"); do
  run quick KVR_QUICK_ONLY=1
  run second
  run full "" --thorough
done
python3 - "$scratch" <<'PY'
import json, sys
d = sys.argv[1]
def times(name):
    # "Command exited with non-zero status 1" precedes the time of a scan with failed files.
    rows = [float(l) for l in open(f"{d}/t_{name}") if l.strip() and l[0].isdigit()]
    return sum(rows) / len(rows)
def records(name):
    return {r["path"]: r for r in map(json.loads, open(f"{d}/{name}.jsonl"))}
def shown(r):
    v = r.get("video") or {}
    f = {"duration": r["durationMs"], "overall bitrate": r["overallBitrate"]}
    if v:
        f |= {"video bitrate": v["bitrate"], "frame rate": v["frameRateMilli"],
              "frame-rate mode": v["frameRateMode"]}
    for i, a in enumerate(r["audio"]):
        f[f"audio {i + 1} bitrate"] = a["bitrate"]
    return f
full = records("full")
tq, ts, tf = times("quick"), times("second"), times("full")
print(f"wall: quick parse alone {tq:.2f}s, quick + second pass {ts:.2f}s, full parse {tf:.2f}s")
print(f"ratios: (quick + second pass) / quick alone {ts / tq:.2f}x (target <= 1.3);"
      f" full / quick alone {tf / tq:.2f}x")
for name in ("quick", "second"):
    recs = records(name)
    differ = {}
    for path, r in recs.items():
        want = shown(full[path])
        for k, v in shown(r).items():
            if want.get(k) != v:
                differ[k] = differ.get(k, 0) + 1
    total = sum(differ.values())
    print(f"{'quick parse alone' if name == 'quick' else 'quick + second pass'}: {total} shown"
          f" figures differ from the full parse {dict(sorted(differ.items()))}")
PY

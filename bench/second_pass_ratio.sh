#!/usr/bin/env bash
# The quick scan with its second pass (a file whose quick parse leaves a shown figure empty is
# parsed again in full) against the quick parse alone (KVR_QUICK_ONLY=1, a switch of the test
# build in build/test-programs/: the records of a headers-only scan) and against the full parse (--thorough: --ParseSpeed=1 for every file),
# side by side in turns, first scans through the analyser helpers (`kestrova scan`, no cache).
# Reported: wall-clock per scan and the ratios, and how many shown figures (duration, overall
# bitrate, video bitrate, frame rate, frame-rate mode, each audio bitrate) of each quick scan
# differ from the full parse's.
# Two file sets:
# - small (default): every media fixture (tests/fixtures/media) and the DASH manifest, $2 copies
#   each. Every fixture is below the size that a quick scan parses in full at once, so this set
#   measures that path (a full parse of a small file against its quick parse).
# - large: files of 10-40 MB made here with ffmpeg (needs ffmpeg; KVR_BENCH_LARGE=DIR keeps
#   them between runs), mixed at about the rate a real library holds them: of 20 files, 13 MP4
#   (H.264/AAC, whose quick parse is complete), 2 Matroska (ffmpeg writes no statistics tags: no
#   stream bitrates), 2 MPEG-TS (no bitrate, frame rate or mode from the headers), 1 ADTS AAC
#   (no duration), 1 WavPack (a wrong duration), 1 MP3 VBR; $2 is then the number of such sets.
#   This set measures the second pass of files above the full-parse size.
# Measured with the large set, 1 copy (20 files, 380 MB), 2 jobs, 2 rounds, mediainfo 23.04, on
# 2 cores shared with other builds (load ~18, so the times are rough): quick parse alone 4.86 s,
# quick + second pass 9.84 s (2.02x), full parse 12.77 s (2.63x); shown figures differing from
# the full parse: quick alone 20 (audio bitrate 14, frame rate 2, frame-rate mode 2, duration 1,
# overall bitrate 1), quick + second pass 13 (all audio bitrates of the MP4 files, where the
# quick parse gives a figure that the full parse measures a little differently: no second pass
# is asked for them). On large files the second pass costs about a full parse of the files it
# takes (here the Matroska, MPEG-TS, ADTS, WavPack and MP3 files), far above the 1.3x of the
# small set; the size rule (k_second_pass_bytes) was left at 256 MiB: a rule from these
# figures needs a run on a quiet machine.
# Usage: bench/second_pass_ratio.sh [rounds, default 3] [copies, default 20] [jobs, default 2]
#        [set: small (default) or large]
set -euo pipefail
source "$(dirname "$0")/jobs_common.sh"
rounds=${1:-3}
copies=${2:-20}
jobs=${3:-2}
set_name=${4:-small}
# The test build: only it has the KVR_QUICK_ONLY switch (the same program otherwise; all three
# runs use it).
kestrova=$build/test-programs/kestrova
media=$scratch/media
mkdir -p "$media"
make_large_set() {  # folder
  local d=$1 i
  mkdir -p "$d"
  ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
  pic() { echo "testsrc2=size=1280x720:rate=25:duration=$1"; }
  snd() { echo "sine=frequency=440:sample_rate=48000:duration=$1"; }
  avc() { echo -c:v libx264 -preset ultrafast -b:v "$1" -pix_fmt yuv420p; }
  [ -f "$d/mp4_13.mp4" ] || for i in $(seq -w 1 13); do
    ff -f lavfi -i "$(pic 20)" -f lavfi -i "$(snd 20)" $(avc 8M) -c:a aac -b:a 192k "$d/mp4_$i.mp4"
  done
  [ -f "$d/mkv_2.mkv" ] || for i in 1 2; do
    ff -f lavfi -i "$(pic 30)" -f lavfi -i "$(snd 30)" $(avc 6M) -c:a ac3 -b:a 384k "$d/mkv_$i.mkv"
  done
  [ -f "$d/ts_2.ts" ] || for i in 1 2; do
    ff -f lavfi -i "$(pic 30)" -f lavfi -i "$(snd 30)" $(avc 6M) -c:a mp2 -b:a 192k "$d/ts_$i.ts"
  done
  [ -f "$d/music.aac" ] || ff -f lavfi -i "$(snd 600)" -c:a aac -b:a 256k "$d/music.aac"
  [ -f "$d/music.wv" ] || ff -f lavfi -i "aevalsrc=sin(440*2*PI*t)+0.3*random(0)|sin(660*2*PI*t)+0.3*random(1):s=44100:d=60" -c:a wavpack "$d/music.wv"
  [ -f "$d/music.mp3" ] || ff -f lavfi -i "$(snd 900)" -c:a libmp3lame -q:a 0 "$d/music.mp3"
}
if [ "$set_name" = large ]; then
  large=${KVR_BENCH_LARGE:-$scratch/large}
  make_large_set "$large"
  for i in $(seq -w 1 "$copies"); do
    mkdir -p "$media/$i"
    cp "$large"/* "$media/$i/"
  done
else
  for i in $(seq -w 1 "$copies"); do
    mkdir -p "$media/$i"
    cp "$root"/tests/fixtures/media/* "$media/$i/"
    cp -r "$root"/tests/fixtures/playlist "$media/$i/"
  done
fi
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

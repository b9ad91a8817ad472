#!/usr/bin/env bash
# probe_file through kestrova-bridge against running mediainfo alone, side by side on the same
# files: N probes in one bridge process (its start-up included) against N runs of
#   mediainfo --ParseSpeed=0 --Output=JSON FILE
# from a shell loop. The ratio is the host's whole share: start-up, process spawn, reading the
# output, JSON parsing, mapping and writing the reply. Target: the host adds under 5%.
# The two are run alternately, round after round, and the medians compared, both for wall time
# and for CPU time (user + system of the whole process tree), which a busy machine disturbs less.
#
# Second table: the cost of the smallest parse speed that makes MediaInfo measure the frame
# rate of Matroska files that a quick parse leaves without one (--ParseSpeed=0.001) against
# the host's --ParseSpeed=0, on fixtures and, when ffmpeg is installed, on minute-long MKV, MP4
# and MPEG-TS files made for the run. The host would take it only within 1.05.
# Usage: bench/probe_ratio.sh [probes per round, default 40] [rounds, default 7]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bridge=${KVR_BUILD:-$root/build}/kestrova-bridge
[ -x "$bridge" ] || { echo "no $bridge: build first (or set KVR_BUILD)" >&2; exit 1; }
probes=${1:-40}
rounds=${2:-7}
export KVR_MEDIAINFO=  # the mediainfo on PATH, the same one the loop runs

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); $(mediainfo --Version | tail -1)"
python3 - "$bridge" "$root/tests/fixtures/media" "$probes" "$rounds" <<'PY'
import json, os, resource, statistics, subprocess, sys, time

bridge, media, probes, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])

def timed(args, stdin=None):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    out = subprocess.run(args, input=stdin, stdout=subprocess.PIPE, check=True).stdout
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, out

print(f"{'file':<24} {'mediainfo':>10} {'probe_file':>11} {'wall ratio':>11} {'cpu ratio':>10}")
for name in ["h264_aac.mp4", "hevc10_two_audio.mkv", "xvid_mp3.avi", "tone_pcm.wav"]:
    path = os.path.join(media, name)
    requests = "".join(json.dumps({"id": i, "cmd": "probe_file", "args": {"path": path}}) + "\n"
                       for i in range(probes)).encode()
    loop = ["bash", "-c", f'for i in $(seq {probes}); do mediainfo --ParseSpeed=0 --Output=JSON "$0" > /dev/null; done', path]
    _, _, out = timed([bridge], requests)
    replies = [json.loads(line) for line in out.splitlines()]
    assert len(replies) == probes and all(r["ok"] for r in replies), f"probe_file failed on {name}"
    timed(loop)  # warm-up
    alone, host = [], []
    for _ in range(rounds):
        alone.append(timed(loop)[:2])
        host.append(timed([bridge], requests)[:2])
    med = lambda rows, i: statistics.median(r[i] for r in rows)
    print(f"{name:<24} {med(alone, 0) / probes * 1000:8.2f}ms {med(host, 0) / probes * 1000:9.2f}ms"
          f" {med(host, 0) / med(alone, 0):11.3f} {med(host, 1) / med(alone, 1):10.3f}")
print("(wall time per file, medians; ratio = probe_file / mediainfo alone, target < 1.05)")
PY

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
long=()
if command -v ffmpeg > /dev/null; then
  for ext in mkv mp4 ts; do
    ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=640x360:rate=25:duration=60" \
      -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=60" -c:v libx264 \
      -preset ultrafast -crf 30 -c:a aac -b:a 64k "$scratch/long.$ext"
    long+=("$scratch/long.$ext")
  done
fi
python3 - "$root/tests/fixtures/media" "$probes" "$rounds" "${long[@]}" <<'PY'
import os, resource, statistics, subprocess, sys, time

media, probes, rounds, extra = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]

def timed(args):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(args, stdout=subprocess.DEVNULL, check=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)

files = [os.path.join(media, n) for n in
         ["h264_aac.mp4", "hevc10_two_audio.mkv", "avc_ac3_eac3_dts.mkv", "hevc_ac3_eac3_dts.ts",
          "xvid_mp3.avi"]] + extra
print(f"\n{'file':<24} {'speed 0':>10} {'speed 0.001':>12} {'wall ratio':>11} {'cpu ratio':>10}")
totals = {"0": [0.0, 0.0], "0.001": [0.0, 0.0]}
for path in files:
    loops = {s: ["bash", "-c", f'for i in $(seq {probes}); do mediainfo --ParseSpeed={s} --Output=JSON "$0" > /dev/null; done', path]
             for s in totals}
    timed(loops["0"])  # warm-up
    runs = {s: [] for s in totals}
    for _ in range(rounds):
        for s in totals:
            runs[s].append(timed(loops[s]))
    med = {s: (statistics.median(r[0] for r in runs[s]), statistics.median(r[1] for r in runs[s])) for s in totals}
    for s in totals:
        totals[s][0] += med[s][0]; totals[s][1] += med[s][1]
    print(f"{os.path.basename(path):<24} {med['0'][0] / probes * 1000:8.2f}ms {med['0.001'][0] / probes * 1000:10.2f}ms"
          f" {med['0.001'][0] / med['0'][0]:11.3f} {med['0.001'][1] / med['0'][1]:10.3f}")
print(f"{'all files':<24} {'':>10} {'':>12} {totals['0.001'][0] / totals['0'][0]:11.3f} {totals['0.001'][1] / totals['0'][1]:10.3f}")
print("(medians; ratio = --ParseSpeed=0.001 / --ParseSpeed=0, target <= 1.05)")
PY

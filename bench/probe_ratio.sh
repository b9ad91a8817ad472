#!/usr/bin/env bash
# probe_file through kestrova-bridge against running mediainfo alone, side by side on the same
# files: N probes in one bridge process (its start-up included) against N runs of
#   mediainfo --ParseSpeed=0 --Output=JSON FILE
# from a shell loop. The ratio is the host's whole share: start-up, process spawn, reading the
# output, JSON parsing, mapping and writing the reply. Target: the host adds under 5%.
# The two are run alternately, round after round, and the medians compared, both for wall time
# and for CPU time (user + system of the whole process tree), which a busy machine disturbs less.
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

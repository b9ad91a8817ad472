#!/usr/bin/env bash
# Re-scans from the results cache: scan_paths through kestrova-bridge over FILES small real
# media files, with "remember" on, three ways in turns: a first scan (cache emptied before),
# a re-scan of the unchanged files, and a re-scan after touching 1 % of them. MediaInfo is
# started through a wrapper that counts its runs, so the bench also shows that a re-scan
# analyses exactly the touched files. Target: the unchanged re-scan at least 20 times faster
# than the first scan (5,000 files).
# Usage: bench/cache_ratio.sh [files] [rounds]
set -euo pipefail
source "$(dirname "$0")/jobs_common.sh"
files=${1:-5000}
rounds=${2:-2}
media=$scratch/media
mkdir -p "$media"
fixtures=("$root"/tests/fixtures/media/{h264_aac.mp4,vp9_opus.webm,tone.flac,xvid_mp3.avi,hevc10_two_audio.mkv,wmv2_wma.wmv})
for ((i = 0; i < files; ++i)); do
  f=${fixtures[$((i % ${#fixtures[@]}))]}
  cp "$f" "$media/$i-${f##*/}"
done
cat "$media"/* > /dev/null
# Written a minute ago: a file written within the time-stamp resolution of its scan is not
# trusted from the cache (see jobs/results_cache.hpp), a library being scanned is older.
touch -d '-1 min' "$media"/*
runs=$scratch/runs.log
cat > "$scratch/mediainfo" <<SH
#!/bin/sh
echo >> '$runs'
exec /usr/bin/mediainfo "\$@"
SH
chmod +x "$scratch/mediainfo"
export XDG_CACHE_HOME=$scratch/cache KVR_MEDIAINFO=$scratch/mediainfo
machine_state
echo "files: $files ($(du -sh "$media" | cut -f1)), mediainfo $(mediainfo --Version | tail -1)"
request scan_paths "{\"paths\":[\"$media\"],\"recursive\":true,\"concurrency\":2,\"remember\":true}" > "$scratch/scan.json"
touched=$((files / 100))
# Runs one scan; appends "wall mediainfo-runs" to $1.
scan() {
  : > "$runs"
  local start end
  start=$(date +%s.%N)
  "$bridge" < "$scratch/scan.json" > "$scratch/answer.json" 2> /dev/null
  end=$(date +%s.%N)
  grep -q '"ok":true' "$scratch/answer.json" || { echo "scan failed" >&2; exit 1; }
  echo "$(python3 -c "print($end - $start)") $(wc -l < "$runs")" >> "$1"
}
: > "$scratch/first"; : > "$scratch/again"; : > "$scratch/touched"
for _ in $(seq "$rounds"); do
  rm -rf "$XDG_CACHE_HOME"
  scan "$scratch/first"
  scan "$scratch/again"
  for ((i = 0; i < touched; ++i)); do touch "$media/$((i * 100))-"*; done
  scan "$scratch/touched"
done
python3 - "$scratch/first" "$scratch/again" "$scratch/touched" "$touched" <<'PY'
import sys
def load(p):
    rows = [list(map(float, l.split())) for l in open(p) if l.strip()]
    return sum(r[0] for r in rows) / len(rows), [int(r[1]) for r in rows]
f, fr = load(sys.argv[1]); a, ar = load(sys.argv[2]); t, tr = load(sys.argv[3])
print(f"first scan {f:.2f}s ({fr} mediainfo runs), unchanged re-scan {a:.3f}s ({ar} runs),"
      f" 1 % touched {t:.3f}s ({tr} runs; {sys.argv[4]} files touched)")
print(f"  first / unchanged re-scan: {f / a:.1f}x (target >= 20); first / touched: {f / t:.1f}x")
PY

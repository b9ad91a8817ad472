#!/usr/bin/env bash
# A first scan with "remember" on while another process holds the results cache's write lock
# (a scan of its own, a backup reading it in a transaction), against the same scan with the
# cache free: scan_paths through kestrova-bridge over FILES small real media files, in turns.
# The workers must never wait for the lock (their entries are written later or skipped).
# Target: locked / free at most 1.2.
# Usage: bench/cache_lock_ratio.sh [copies of six files, default 50] [rounds, default 3]
set -euo pipefail
source "$(dirname "$0")/jobs_common.sh"
copies=${1:-50}
rounds=${2:-3}
copy_media_fixtures "$copies"
touch -d '-1 min' "$media"/*
export XDG_CACHE_HOME=$scratch/cache
mkdir -p "$scratch/none"
cache=$XDG_CACHE_HOME/app.kestrova.Kestrova/results.sqlite
request scan_paths "{\"paths\":[\"$media\"],\"recursive\":true,\"concurrency\":2,\"remember\":true}" > "$scratch/scan.json"
request scan_paths "{\"paths\":[\"$scratch/none\"],\"recursive\":true,\"remember\":true}" > "$scratch/create.json"
# Runs one first scan (the cache emptied, created anew); appends its wall time to $1. With
# $2 = locked, another process holds the write lock throughout.
scan() {
  rm -rf "$XDG_CACHE_HOME"
  "$bridge" < "$scratch/create.json" > /dev/null 2>&1
  local holder=""
  if [ "$2" = locked ]; then
    python3 - "$cache" "$scratch/locked" <<'PY' &
import sqlite3, sys, time, os
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("BEGIN IMMEDIATE")
open(sys.argv[2], "w").close()
time.sleep(600)
PY
    holder=$!
    while [ ! -e "$scratch/locked" ]; do sleep 0.05; done
  fi
  local start end
  start=$(date +%s.%N)
  "$bridge" < "$scratch/scan.json" > "$scratch/answer.json" 2> /dev/null
  end=$(date +%s.%N)
  if [ -n "$holder" ]; then kill "$holder"; wait "$holder" 2>/dev/null || true; rm -f "$scratch/locked"; fi
  grep -q '"ok":true' "$scratch/answer.json" || { echo "scan failed" >&2; exit 1; }
  python3 -c "print($end - $start)" >> "$1"
}
: > "$scratch/free"; : > "$scratch/held"
for _ in $(seq "$rounds"); do
  scan "$scratch/free" free
  scan "$scratch/held" locked
done
python3 - "$scratch/free" "$scratch/held" <<'PY'
import sys
mean = lambda p: (lambda r: sum(r) / len(r))([float(l) for l in open(p) if l.strip()])
f, h = mean(sys.argv[1]), mean(sys.argv[2])
print(f"first scan, cache free {f:.2f}s, cache write-locked by another process {h:.2f}s")
print(f"  locked / free: {h / f:.2f}x (target <= 1.2)")
PY

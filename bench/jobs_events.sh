#!/usr/bin/env bash
# Event traffic: a scan of 100,000 files through kestrova-bridge with the stand-in analyser
# that answers at once sends fewer than 400 progress events (and how many current-file
# events, at least 61 ms apart). Usage: bench/jobs_events.sh [files]   (takes minutes)
set -euo pipefail
source "$(dirname "$0")/jobs_common.sh"
files=${1:-100000}
machine_state
mkdir -p "$scratch/scan"
(cd "$scratch/scan" && seq -f '%06g.mkv' 0 $((files - 1)) | xargs touch)
request scan_paths "{\"paths\":[\"$scratch/scan\"],\"recursive\":true,\"concurrency\":8}" > "$scratch/scan.json"
start=$(date +%s.%N)
KVR_MEDIAINFO=$root/tests/fixtures/fake-jobs/fast-mediainfo "$bridge" < "$scratch/scan.json" > "$scratch/scan.out"
end=$(date +%s.%N)
progress=$(grep -c '"event":"scan:progress"' "$scratch/scan.out")
current=$(grep -c '"event":"scan:current"' "$scratch/scan.out")
records=$(tail -1 "$scratch/scan.out" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["value"]))')
echo "files: $files, records: $records, progress events: $progress (target < 400)," \
     "current-file events: $current over $(python3 -c "print(round($end - $start, 1))")s"

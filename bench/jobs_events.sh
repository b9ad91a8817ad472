#!/usr/bin/env bash
# Event traffic: a scan of 100,000 files through kestrova-bridge sends fewer than 400
# progress events (also counted: current-file events, at least 61 ms apart).
# Usage: bench/jobs_events.sh [files] [analyser]
#   analyser "fast" (default): the stand-in that prints a small report, one process per
#     file; on a 2-core machine 100,000 of them take many minutes.
#   analyser "none": a stand-in that cannot be started, so every file fails at once and
#     becomes a failure record. The events do not depend on how an analysis ends, so the
#     traffic is the same and the run takes seconds.
set -euo pipefail
source "$(dirname "$0")/jobs_common.sh"
files=${1:-100000}
case ${2:-fast} in
  fast) analyser=$root/tests/fixtures/fake-jobs/fast-mediainfo ;;
  none) analyser=$scratch/not-executable; : > "$analyser" ;;
  *) echo "unknown analyser ${2}" >&2; exit 2 ;;
esac
machine_state
mkdir -p "$scratch/scan"
(cd "$scratch/scan" && seq -f '%06g.mkv' 0 $((files - 1)) | xargs touch)
request scan_paths "{\"paths\":[\"$scratch/scan\"],\"recursive\":true,\"concurrency\":8}" > "$scratch/scan.json"
start=$(date +%s.%N)
KVR_MEDIAINFO=$analyser "$bridge" < "$scratch/scan.json" > "$scratch/scan.out" 2> /dev/null
end=$(date +%s.%N)
progress=$(grep -c '"event":"scan:progress"' "$scratch/scan.out")
current=$(grep -c '"event":"scan:current"' "$scratch/scan.out")
records=$(tail -1 "$scratch/scan.out" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["value"]))')
echo "files: $files (analyser: ${2:-fast}), records: $records, progress events: $progress" \
     "(target < 400), current-file events: $current over $(python3 -c "print(round($end - $start, 1))")s"

#!/usr/bin/env bash
# Peak resident size of kestrova-bridge (GNU time's maximum over the process and its
# children; the stand-in analysers are far smaller than the host):
#   hashing eight 1 GiB files with N = 4   target < 64 MiB
#   a scan of 10,000 files                 target < 256 MiB
# The eight files are sparse, so no disk space is spent; the host's memory does not depend
# on what the blocks hold. The scan uses the stand-in analyser that answers at once.
set -euo pipefail
source "$(dirname "$0")/jobs_common.sh"
machine_state
paths=""
for i in 1 2 3 4 5 6 7 8; do
  truncate -s 1G "$scratch/f$i.bin"
  paths+="${paths:+,}\"$scratch/f$i.bin\""
done
request compute_crcs "{\"paths\":[$paths],\"concurrency\":4}" > "$scratch/crc.json"
/usr/bin/time -f '%M' -o "$scratch/crc.rss" "$bridge" < "$scratch/crc.json" > "$scratch/crc.out"
echo "hashing 8 x 1 GiB, N=4: peak RSS $(( $(cat "$scratch/crc.rss") / 1024 )) MiB (target < 64); $(tail -1 "$scratch/crc.out" | cut -c1-120)"

mkdir -p "$scratch/scan"
(cd "$scratch/scan" && seq -f '%05g.mkv' 0 9999 | xargs touch)
request scan_paths "{\"paths\":[\"$scratch/scan\"],\"recursive\":true,\"concurrency\":4}" > "$scratch/scan.json"
KVR_MEDIAINFO=$root/tests/fixtures/fake-jobs/fast-mediainfo \
  /usr/bin/time -f '%M %e' -o "$scratch/scan.rss" "$bridge" < "$scratch/scan.json" > "$scratch/scan.out"
read -r rss secs < "$scratch/scan.rss"
echo "scan of 10,000 files, N=4: peak RSS $((rss / 1024)) MiB (target < 256), ${secs}s," \
     "$(grep -c '"event":"scan:progress"' "$scratch/scan.out") progress events"

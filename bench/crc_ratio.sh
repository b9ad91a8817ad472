#!/usr/bin/env bash
# Hashing throughput: compute_crcs through kestrova-bridge against `cat FILE > /dev/null` and
# `rhash --crc32 FILE`, side by side, on a 1 GiB file in the page cache: once as given
# (the bridge's start-up included), and the same file four times over in one call (start-up
# spread over 4 GiB) against cat of the four, and the four at concurrency 2 (one reader per
# file, both cores busy). CPU time (user + system) is reported beside the wall time: a file
# hashed alone takes two readers.
# Targets: at least 0.85 of cat's throughput, at least 3 times rhash's.
# Usage: bench/crc_ratio.sh [runs]
set -euo pipefail
source "$(dirname "$0")/jobs_common.sh"
runs=${1:-5}
file=$scratch/one.bin
head -c 1G /dev/urandom > "$file"
cat "$file" > /dev/null
request compute_crcs "{\"paths\":[\"$file\"],\"concurrency\":1}" > "$scratch/crc1.json"
request compute_crcs "{\"paths\":[\"$file\",\"$file\",\"$file\",\"$file\"],\"concurrency\":1}" > "$scratch/crc4.json"
request compute_crcs "{\"paths\":[\"$file\",\"$file\",\"$file\",\"$file\"],\"concurrency\":2}" > "$scratch/crc4n2.json"
machine_state
hyperfine --style basic --runs "$runs" --warmup 1 --export-json "$scratch/h.json" \
  -n cat "cat '$file' > /dev/null" \
  -n "rhash --crc32" "rhash --crc32 '$file' > /dev/null" \
  -n compute_crcs "'$bridge' < '$scratch/crc1.json' > /dev/null" \
  -n "cat x4" "cat '$file' '$file' '$file' '$file' > /dev/null" \
  -n "compute_crcs x4" "'$bridge' < '$scratch/crc4.json' > /dev/null" \
  -n "compute_crcs x4, N = 2" "'$bridge' < '$scratch/crc4n2.json' > /dev/null" > /dev/null
cpu_of() { python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"][int(sys.argv[2])]; print(r["user"]+r["system"])' "$1" "$2"; }
for i in 0 1 2 3 4 5; do t[$i]=$(mean_of "$scratch/h.json" $i); c[$i]=$(cpu_of "$scratch/h.json" $i); done
echo "1 GiB: cat ${t[0]}s, rhash ${t[1]}s, compute_crcs ${t[2]}s"
echo "  throughput vs cat: $(ratio "${t[0]}" "${t[2]}") (target >= 0.85); vs rhash: $(ratio "${t[1]}" "${t[2]}") (target >= 3)"
echo "  CPU time: cat ${c[0]}s, compute_crcs ${c[2]}s (cat / compute_crcs: $(ratio "${c[0]}" "${c[2]}"))"
echo "4 GiB in one call: cat ${t[3]}s, compute_crcs ${t[4]}s; throughput vs cat: $(ratio "${t[3]}" "${t[4]}")"
echo "  CPU time: cat ${c[3]}s, compute_crcs ${c[4]}s (cat / compute_crcs: $(ratio "${c[3]}" "${c[4]}"))"
echo "4 GiB at concurrency 2: compute_crcs ${t[5]}s; throughput vs cat: $(ratio "${t[3]}" "${t[5]}")"
"$bridge" < "$scratch/crc1.json" | tail -1

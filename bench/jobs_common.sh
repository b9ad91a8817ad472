# Shared by the job benchmarks: locations, a private scratch folder removed on exit, and
# the state of the machine for the report. Sourced, not run.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KVR_BUILD:-$root/build}
bridge=$build/kestrova-bridge
[ -x "$bridge" ] || { echo "no $bridge: build first (or set KVR_BUILD)" >&2; exit 1; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kvr-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM

machine_state() {
  echo "machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.1f GiB", $2/1048576}' /proc/meminfo)," \
       "load $(cut -d' ' -f1-3 /proc/loadavg), $(uname -r)"
}

# The mean time in seconds of command number $2 in a hyperfine JSON export $1.
mean_of() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][int(sys.argv[2])]["mean"])' "$1" "$2"; }
ratio() { python3 -c 'import sys; print(f"{float(sys.argv[1]) / float(sys.argv[2]):.3f}")' "$1" "$2"; }

# A one-line bridge request.
request() { printf '{"id":1,"cmd":"%s","args":%s}\n' "$1" "$2"; }

# Copies of six small real media files into $scratch/media ($1 copies of each), read once so
# that every run finds them in the page cache; prints the machine and the file set. Sets
# media and count.
copy_media_fixtures() {
  media=$scratch/media
  mkdir -p "$media"
  local fixtures=("$root"/tests/fixtures/media/{h264_aac.mp4,vp9_opus.webm,tone.flac,xvid_mp3.avi,hevc10_two_audio.mkv,wmv2_wma.wmv})
  local i f
  for i in $(seq -w 1 "$1"); do
    for f in "${fixtures[@]}"; do cp "$f" "$media/$i-${f##*/}"; done
  done
  count=$(find "$media" -type f | wc -l)
  cat "$media"/* > /dev/null
  machine_state
  echo "files: $count ($(du -sh "$media" | cut -f1)), mediainfo $(mediainfo --Version | tail -1)"
}

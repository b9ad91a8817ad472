#!/usr/bin/env bash
# Find duplicates over a generated library: bytes read and wall time, size first against
# hash-all, in one run; and the check before the trash against `cmp` of the same pairs.
# Usage: bench/dup_ratio.sh [files] [runs]   (see dup_ratio.py)
set -euo pipefail
exec python3 "$(dirname "$0")/dup_ratio.py" "$@"

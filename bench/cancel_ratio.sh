#!/usr/bin/env bash
# Ctrl+C latency of `kestrova dupes` while it lists and while it reads the facts of one folder
# of many files, against the full run and `find` of the same folder, in one run.
# Usage: bench/cancel_ratio.sh [files] [runs]   (see cancel_ratio.py)
set -euo pipefail
exec python3 "$(dirname "$0")/cancel_ratio.py" "$@"

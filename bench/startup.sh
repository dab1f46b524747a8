#!/usr/bin/env bash
# Start-up as a user meets it: the program's start-up routine run RUNS times
# (default 20) as a cold process on a real X server (Xvfb), each run to the
# first paint of the calculator window, with the median of every phase.
# Usage: bench/startup.sh [RUNS] [BUILD_DIR]   (needs xvfb-run: scripts/deps --gui)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-20}
build=${2:-$root/build}
probe=$build/bin/reckora-startup-probe
[[ -x $probe ]] || { echo "startup.sh: build reckora-startup-probe first" >&2; exit 2; }
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
# A fresh configuration each time: no remembered geometry or calculator.
export RECKORA_PROBE=$probe RECKORA_RUNS=$runs RECKORA_CONFIG=$config
xvfb-run -a -s "-screen 0 1400x900x24" bash -c '
  for ((i = 0; i < RECKORA_RUNS; i++)); do
    rm -rf "$RECKORA_CONFIG"/*
    XDG_CONFIG_HOME=$RECKORA_CONFIG QT_QPA_PLATFORM=xcb "$RECKORA_PROBE" 2>/dev/null
  done' | python3 -c '
import statistics, sys
rows = [line.split() for line in sys.stdin if line.strip()]
names = rows[0][0::2]
for k, name in enumerate(names):
    values = sorted(float(r[2 * k + 1]) for r in rows)
    print(f"{name:16} median {statistics.median(values):7.1f} ms  (min {values[0]:.1f}, max {values[-1]:.1f}, {len(values)} runs)")
'

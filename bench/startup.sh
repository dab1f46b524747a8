#!/usr/bin/env bash
# Start-up as a user meets it: the program's start-up routine run RUNS times
# (default 20) as a cold process on a real X server (Xvfb), each run to the
# first paint of the calculator window, with the median of every phase and
# of the memory resident at that paint.
# Usage: bench/startup.sh [RUNS] [BUILD_DIR] [PROGRAM OPTIONS...]
#   (needs xvfb-run: scripts/deps --gui); the options go to the program, for
#   example --database FILE to time another library, or --database URI one
#   on a PostgreSQL server (bench/server.sh times both).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-20}
build=${2:-$root/build}
shift $(($# < 2 ? $# : 2))
probe=$build/bin/reckora-startup-probe
[[ -x $probe ]] || { echo "startup.sh: build reckora-startup-probe first" >&2; exit 2; }
config=$(mktemp -d)
results=$(mktemp)
trap 'rm -rf "$config" "$results"' EXIT
# A fresh configuration each time: no remembered geometry or calculator.
export RECKORA_PROBE=$probe RECKORA_RUNS=$runs RECKORA_CONFIG=$config
xvfb-run -a -s "-screen 0 1400x900x24" bash -c '
  for ((i = 0; i < RECKORA_RUNS; i++)); do
    rm -rf "$RECKORA_CONFIG"/*
    XDG_CONFIG_HOME=$RECKORA_CONFIG QT_QPA_PLATFORM=xcb "$RECKORA_PROBE" "$@" 2>/dev/null
  done' startup "$@" > "$results"
# Each line is "name value name value ..."; the median of every column.
read -r -a first < "$results"
for ((k = 0; k < ${#first[@]}; k += 2)); do
  sort -n < <(awk -v c=$((k + 2)) '{ print $c }' "$results") |
    awk -v name="${first[k]}" '{ v[NR] = $1 }
      END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            unit = name ~ /_MiB$/ ? "MiB" : "ms"
            printf "%-16s median %7.1f %-3s (min %.1f, max %.1f, %d runs)\n", name, m, unit, v[1], v[NR], NR }'
done

#!/usr/bin/env bash
# Reckora at library scale: the stock library beside generated ones that
# add 100 000, 300 000 and 1 000 000 calculators in 1 000 groups to it (each
# group's rows spread through the whole file), each timed as a user meets it:
#   - the window's start to its first paint, and the memory resident then
#     (bench/startup.sh, RUNS runs);
#   - the command-line calls run, show, convert, list --json and export as
#     whole processes: the median wall time of RUNS runs and the highest peak
#     memory, after one call that is not counted (the first open of a file
#     checks every page and the password's digest; later ones do not, see
#     the README's "What is checked when").
# Opening the largest group and loading a calculator are timed inside the
# program by reckora-bench-library (BM_ExpandLargestGroup, BM_LoadCalculator).
#
# Usage: bench/scale.sh [RUNS] [BUILD_DIR] [LIBRARY_DIR]
#   LIBRARY_DIR keeps the generated files for later runs (default
#   ~/.cache/reckora-bench; a million calculators take 0.7 GB and a minute
#   or two to write). Needs xvfb-run (scripts/deps --gui) and /usr/bin/time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-10}
build=${2:-$root/build}
libraries=${3:-${XDG_CACHE_HOME:-$HOME/.cache}/reckora-bench}
cli=$build/bin/reckora-cli
for tool in "$cli" "$build/bin/reckora-bench-library"; do
  [[ -x $tool ]] || { echo "scale.sh: build $(basename "$tool") first" >&2; exit 2; }
done
[[ -x /usr/bin/time ]] || { echo "scale.sh: needs /usr/bin/time (apt install time)" >&2; exit 2; }

mkdir -p "$libraries"
RECKORA_BENCH_LIBRARY_DIR=$libraries "$build/bin/reckora-bench-library" --libraries-only

# A login session of its own: the unlock record and the remembered page
# checks live here, so that nothing of the user's own is used or changed.
session=$(mktemp -d)
trap 'rm -rf "$session"' EXIT
mkdir -m 0700 "$session/runtime" "$session/cache" "$session/config"
export XDG_RUNTIME_DIR=$session/runtime XDG_CACHE_HOME=$session/cache XDG_CONFIG_HOME=$session/config

# "NAME median MS ms, peak MIB MiB" over RUNS runs of the command: the wall
# time from the shell's clock (/usr/bin/time's own is in hundredths), the
# peak from /usr/bin/time.
timed() {
  local name=$1
  shift
  "$@" > /dev/null 2>&1 || true
  local times=() peak=0 start end kib
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    kib=$(/usr/bin/time -f "%M" "$@" 2>&1 > /dev/null | tail -1) || true
    end=$(date +%s%N)
    times+=("$(((end - start) / 1000))")
    ((kib > peak)) && peak=$kib
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v name="$name" -v peak="$peak" '{ v[NR] = $1 }
    END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "  %-14s median %8.1f ms   peak %6.1f MiB\n", name, m / 1000, peak / 1024 }'
}

for library in stock library-100000 library-300000 library-1000000; do
  file=$libraries/$library.mdb
  echo "== $library ($(du -h "$file" | cut -f1))"
  db=(--database "$file")
  # The last calculator of the last group (a row near the end of a
  # generated file); in the stock library, Area of a rectangle.
  id=$("$cli" "${db[@]}" list | awk '/^    / { id = $1 } END { print id }')
  values=(2 3 4)
  [[ $library == stock ]] && id=1101 values=(2 3)
  "$root/bench/startup.sh" "$runs" "$build" "${db[@]}" | sed 's/^/  window /'
  timed "run" "$cli" "${db[@]}" run "$id" "${values[@]}"
  timed "show" "$cli" "${db[@]}" show "$id"
  timed "convert" "$cli" "${db[@]}" convert 3 in cm
  timed "list --json" "$cli" "${db[@]}" list --json
  timed "export" "$cli" "${db[@]}" export
done
if command -v units > /dev/null; then
  echo "== GNU units, for comparison"
  timed "units 3 in cm" units -1 "3 in" cm
fi

#!/usr/bin/env bash
# The library in a file beside the same library on a PostgreSQL server: the
# stock library and the generated one of 100 000 calculators, copied to a
# server of the run's own (bench/pgserver.sh) with `reckora-cli copy`.
#   - the window's start to its first paint as a cold process
#     (bench/startup.sh, RUNS runs each, medians);
#   - inside the program (reckora-bench-library, medians of 5 repetitions):
#     the start-up, one Calculate, opening the largest group, loading a
#     calculator and the tree's reads.
# Without PostgreSQL's server programs the server rows are skipped, and the
# output says so.
#
# Usage: bench/server.sh [RUNS] [BUILD_DIR] [LIBRARY_DIR]
#   LIBRARY_DIR keeps the generated files for later runs (default
#   ~/.cache/reckora-bench, as bench/scale.sh). Needs xvfb-run
#   (scripts/deps --gui) and PostgreSQL 15 (postgresql-15).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-20}
build=${2:-$root/build}
libraries=${3:-${XDG_CACHE_HOME:-$HOME/.cache}/reckora-bench}
for tool in reckora-bench-library reckora-startup-probe reckora-cli; do
  [[ -x $build/bin/$tool ]] || { echo "server.sh: build $tool first" >&2; exit 2; }
done

# A server of our own for the rest of the run, stopped when it ends.
if [[ -z ${RECKORA_BENCH_SERVER:-} ]]; then
  if why=$("$root/bench/pgserver.sh" run true 2>&1); then
    exec "$root/bench/pgserver.sh" run "$0" "$runs" "$build" "$libraries"
  fi
  echo "server.sh: no PostgreSQL server, the server rows are skipped: $why"
fi
server=${RECKORA_BENCH_SERVER:-}

mkdir -p "$libraries"
# The files, and with a server their copies there (reckora_bench_stock,
# reckora_bench_100k).
RECKORA_BENCH_LIBRARY_DIR=$libraries "$build/bin/reckora-bench-library" --libraries-only \
  2>&1 | grep -v '^QStandardPaths:' >&2

uri() { echo "postgresql:///reckora_bench_$1?host=$server&user=postgres"; }
startup() {
  echo "== start-up to the first paint, $1 ($runs runs)"
  "$root/bench/startup.sh" "$runs" "$build" --database "$2" | sed 's/^/  /'
}
startup "stock, file" "$libraries/stock.mdb"
[[ -n $server ]] && startup "stock, server" "$(uri stock)"
startup "100 000, file" "$libraries/library-100000.mdb"
[[ -n $server ]] && startup "100 000, server" "$(uri 100k)"

echo "== inside the program (reckora-bench-library, medians of 5)"
RECKORA_BENCH_LIBRARY_DIR=$libraries "$build/bin/reckora-bench-library" \
  --benchmark_filter='^BM_(StartUp/[01]/0|TreeQueries/[01]/|Calculate/[01]|ExpandLargestGroup/[01]|LoadCalculator/[01])|_Server/' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_display_aggregates_only=true 2>&1 |
  grep -v -e '^QStandardPaths:' -e '_mean' -e '_stddev' -e '_cv'

#!/usr/bin/env bash
# A PostgreSQL server of the benchmarks' own: a fresh cluster in a private
# temporary folder, reached only through a Unix socket in that folder (no TCP
# at all), with fsync off. PostgreSQL refuses to run as root; as root its
# programs run as "nobody".
#
# Usage:
#   bench/pgserver.sh start             starts one and prints its socket folder
#   bench/pgserver.sh stop DIR          stops the one in DIR and removes DIR
#   bench/pgserver.sh run COMMAND...    runs COMMAND with a server of its own,
#                                       RECKORA_BENCH_SERVER set to the socket
#                                       folder; the server stops when the
#                                       script ends, however it ends
# The databases are reached as postgresql:///NAME?host=DIR&user=postgres.
# PGBIN names another folder of PostgreSQL's programs (default: pg_config's,
# else Debian's PostgreSQL 15).
set -euo pipefail

bindir=${PGBIN:-}
if [[ -z $bindir ]] && command -v pg_config > /dev/null; then
  bindir=$(pg_config --bindir 2> /dev/null || true)
fi
[[ -n $bindir && -x $bindir/initdb ]] || bindir=/usr/lib/postgresql/15/bin
marker=.reckora-bench-pgserver

die() {
  echo "pgserver.sh: $*" >&2
  exit 2
}

# The server's programs as they must run: as "nobody" when we are root. From
# the root folder, which "nobody" may enter.
server() {
  local name=$1
  shift
  if ((EUID == 0)); then
    (cd / && runuser -u nobody -- "$bindir/$name" "$@")
  else
    (cd / && "$bindir/$name" "$@")
  fi
}

stop_server() {
  local dir=$1
  # Only a folder this script made: never anyone else's cluster.
  [[ -f $dir/$marker ]] || die "$dir is not a folder of pgserver.sh"
  if [[ -f $dir/data/postmaster.pid ]]; then
    server pg_ctl -D "$dir/data" -w -t 30 -m fast stop > /dev/null ||
      server pg_ctl -D "$dir/data" -w -t 30 -m immediate stop > /dev/null || true
  fi
  rm -rf "$dir"
}

start_server() {
  [[ -x $bindir/initdb && -x $bindir/pg_ctl ]] ||
    die "PostgreSQL's server programs are not in $bindir (apt install postgresql-15)"
  if ((EUID == 0)); then
    command -v runuser > /dev/null || die "as root the server runs as nobody, but runuser is missing"
    id nobody > /dev/null 2>&1 || die "as root the server runs as nobody, but there is no such user"
  fi
  # Under /tmp whatever TMPDIR says: a socket path holds at most 107 bytes.
  local dir
  dir=$(mktemp -d /tmp/reckora-bench-pg.XXXXXX)
  touch "$dir/$marker"
  # A start that fails half-way leaves nothing behind.
  trap 'stop_server "$dir" 2> /dev/null || true' EXIT
  ((EUID == 0)) && chown nobody: "$dir"
  server initdb -D "$dir/data" --auth=trust -U postgres --encoding=UTF8 --locale=C.UTF-8 \
    --no-sync > "$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; die "initdb failed"; }
  cat >> "$dir/data/postgresql.conf" << EOF

# The benchmark server's own: the socket in its private folder, no TCP.
listen_addresses = ''
unix_socket_directories = '$dir'
fsync = off
EOF
  if ! server pg_ctl -D "$dir/data" -l "$dir/server.log" -w -t 30 start > /dev/null; then
    tail -n 15 "$dir/server.log" >&2 || true
    die "the server did not start"
  fi
  trap - EXIT
  echo "$dir"
}

case ${1:-} in
  start)
    start_server
    ;;
  stop)
    [[ $# -eq 2 ]] || die "usage: pgserver.sh stop DIR"
    stop_server "$2"
    ;;
  run)
    shift
    [[ $# -ge 1 ]] || die "usage: pgserver.sh run COMMAND [ARGS...]"
    dir=$(start_server)
    trap 'stop_server "$dir"' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    export RECKORA_BENCH_SERVER=$dir
    status=0
    "$@" || status=$?
    exit "$status"
    ;;
  *)
    die "usage: pgserver.sh start | stop DIR | run COMMAND [ARGS...]"
    ;;
esac

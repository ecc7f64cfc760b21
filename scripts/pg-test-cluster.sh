#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests of a shared system database.
#
#   scripts/pg-test-cluster.sh start STATE   initdb into a new temporary folder,
#                                            start the server on a free local
#                                            port, write STATE (a shell file)
#   scripts/pg-test-cluster.sh stop STATE    stop that server, remove its folder
#   scripts/pg-test-cluster.sh kill STATE    stop that server at once (pg_ctl stop
#                                            -m immediate, as a kill -9 would), its
#                                            folder kept
#   scripts/pg-test-cluster.sh restart STATE start it again, on the same port
#
# STATE holds ORBITA_PG_HOST, ORBITA_PG_PORT, ORBITA_PG_USER, ORBITA_PG_PASSWORD
# and ORBITA_PG_PASSFILE (a pgpass file for that user), or ORBITA_PG_UNAVAILABLE
# with the reason when no server could be started: the tests then skip and say
# why. The server listens on 127.0.0.1 only (password required) and on a
# unix socket in its own folder; it is for tests, with fsync off and commits
# that do not wait for their WAL to be written (synchronous_commit off).
# ORBITA_PG_EXTRA_OPTIONS at start adds server options that win over those,
# e.g. "-c synchronous_commit=on" for a test that stops the server at once
# and counts on every commit it was told of.
#
# initdb refuses to run as root: as root the cluster belongs to the system user
# "postgres" (Debian's package makes it), or to "orbita-pg", created if need be.
set -uo pipefail

action=${1:-}
state=${2:-}
if [ -z "$action" ] || [ -z "$state" ]; then
  echo "usage: $0 start|stop|kill|restart STATE-FILE" >&2
  exit 2
fi

as_owner() {
  if [ -n "${owner:-}" ]; then
    runuser -u "$owner" -- "$@"
  else
    "$@"
  fi
}

stop_cluster() {
  [ -f "$state" ] || return 0
  # shellcheck disable=SC1090
  . "$state"
  if [ -n "${ORBITA_PG_DIR:-}" ] && [ -d "$ORBITA_PG_DIR" ]; then
    owner=${ORBITA_PG_OWNER:-}
    as_owner "$ORBITA_PG_BIN/pg_ctl" -D "$ORBITA_PG_DIR/data" -m immediate -w stop >/dev/null 2>&1
    rm -rf "$ORBITA_PG_DIR"
  fi
  rm -f "$state"
}

# The server's options: port, socket folder, settings for tests, then those
# of ORBITA_PG_EXTRA_OPTIONS at start (kept for a restart), which win.
server_options() {
  echo "-p $1 -k $2 -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200 $3"
}

load_state() {
  [ -f "$state" ] || { echo "pg-test-cluster: no state file $state" >&2; exit 1; }
  # shellcheck disable=SC1090
  . "$state"
  [ -n "${ORBITA_PG_DIR:-}" ] && [ -d "$ORBITA_PG_DIR/data" ] || { echo "pg-test-cluster: no server in $state" >&2; exit 1; }
  owner=${ORBITA_PG_OWNER:-}
}

kill_server() {
  load_state
  as_owner "$ORBITA_PG_BIN/pg_ctl" -D "$ORBITA_PG_DIR/data" -m immediate -w stop >/dev/null
}

# A client retrying while the server is away can hold the port for a
# moment, so a start that fails is tried again; the server's log tells why.
restart_server() {
  load_state
  for _ in 1 2 3 4 5; do
    if as_owner "$ORBITA_PG_BIN/pg_ctl" -D "$ORBITA_PG_DIR/data" -l "$ORBITA_PG_DIR/server.log" -w -t 60 \
        -o "$(server_options "$ORBITA_PG_PORT" "$ORBITA_PG_DIR" "${ORBITA_PG_EXTRA_OPTIONS:-}")" start >/dev/null; then
      return 0
    fi
    tail -n 3 "$ORBITA_PG_DIR/server.log" >&2
    sleep 1
  done
  return 1
}

# A free-looking port below the kernel's range of outgoing ports: a port in
# that range can be taken by a client's own end of a connection (even a
# connection to itself while the server is away), and the restart on the
# same port then fails.
pick_port() {
  local low high
  read -r low high </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || { low=32768; high=60999; }
  if [ "$low" -gt 12000 ]; then
    echo $((10000 + RANDOM % (low - 10000)))
  elif [ "$high" -lt 63000 ]; then
    echo $((high + 1 + RANDOM % (65535 - high)))
  else
    echo $((20000 + RANDOM % 30000))
  fi
}

unavailable() {
  mkdir -p "$(dirname "$state")"
  printf 'ORBITA_PG_UNAVAILABLE=%q\n' "$1" >"$state"
  echo "pg-test-cluster: no PostgreSQL server for the tests: $1" >&2
  [ -n "${dir:-}" ] && rm -rf "$dir"
  exit 0
}

find_bin() {
  local d
  d=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  if [ -n "$d" ] && [ -x "$d/initdb" ]; then
    echo "$d"
  elif command -v initdb >/dev/null 2>&1; then
    dirname "$(command -v initdb)"
  fi
}

start_cluster() {
  stop_cluster
  bin=$(find_bin)
  [ -n "$bin" ] || unavailable "initdb not found (install the postgresql package)"
  owner=""
  if [ "$(id -u)" -eq 0 ]; then
    if id postgres >/dev/null 2>&1; then
      owner=postgres
    else
      id orbita-pg >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin orbita-pg ||
        unavailable "no unprivileged user to run the server as"
      owner=orbita-pg
    fi
    command -v runuser >/dev/null 2>&1 || unavailable "runuser not found"
  fi
  dir=$(mktemp -d /tmp/orbita-pg.XXXXXX) || unavailable "no temporary folder"
  chmod 755 "$dir"
  password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)
  printf '%s\n' "$password" >"$dir/pwfile"
  [ -n "$owner" ] && chown -R "$owner" "$dir"
  if ! as_owner "$bin/initdb" -D "$dir/data" -U orbita --pwfile="$dir/pwfile" -E UTF8 --no-locale \
      --auth-local=trust --auth-host=scram-sha-256 >"$dir/initdb.log" 2>&1; then
    unavailable "initdb failed: $(tail -n 3 "$dir/initdb.log" | tr '\n' ' ')"
  fi
  rm -f "$dir/pwfile"
  local port started=""
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    port=$(pick_port)
    if as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
        -o "$(server_options "$port" "$dir" "${ORBITA_PG_EXTRA_OPTIONS:-}")" \
        start >/dev/null 2>&1; then
      started=1
      break
    fi
  done
  [ -n "$started" ] || unavailable "the server did not start: $(tail -n 3 "$dir/server.log" 2>/dev/null | tr '\n' ' ')"
  passfile="$dir/pgpass-$(id -u)"
  printf '127.0.0.1:%s:*:orbita:%s\n' "$port" "$password" >"$passfile"
  chmod 600 "$passfile"
  chown "$(id -u)" "$passfile"
  mkdir -p "$(dirname "$state")"
  {
    printf 'ORBITA_PG_DIR=%q\n' "$dir"
    printf 'ORBITA_PG_BIN=%q\n' "$bin"
    printf 'ORBITA_PG_OWNER=%q\n' "$owner"
    printf 'ORBITA_PG_HOST=127.0.0.1\n'
    printf 'ORBITA_PG_PORT=%s\n' "$port"
    printf 'ORBITA_PG_USER=orbita\n'
    printf 'ORBITA_PG_PASSWORD=%q\n' "$password"
    printf 'ORBITA_PG_PASSFILE=%q\n' "$passfile"
    printf 'ORBITA_PG_EXTRA_OPTIONS=%q\n' "${ORBITA_PG_EXTRA_OPTIONS:-}"
  } >"$state"
  echo "pg-test-cluster: server on 127.0.0.1:$port, folder $dir"
}

case "$action" in
  start) start_cluster ;;
  stop) stop_cluster ;;
  kill) kill_server ;;
  restart) restart_server ;;
  *) echo "usage: $0 start|stop|kill|restart STATE-FILE" >&2; exit 2 ;;
esac

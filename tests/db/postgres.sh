#!/usr/bin/env bash
# A throw-away PostgreSQL server for the tests, on a free loopback port.
#   postgres.sh start STATE   a new cluster in a temp folder, run as an
#                             unprivileged user (postgres when we are root),
#                             with role and database "quibo"; its facts
#                             (dir, port, password) go to the file STATE
#   postgres.sh halt STATE    stops the server, keeps the folder
#   postgres.sh stop STATE    stops the server and removes everything
set -euo pipefail
action=$1 state=$2
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
read_state() {
  dir=$(sed -n 's/^dir=//p' "$state")
}

case $action in
start)
  if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
    echo "no PostgreSQL server here: scripts/setup.sh installs it" >&2
    exit 1
  fi
  [ -f "$state" ] && "$0" stop "$state"
  dir=$(mktemp -d /tmp/quibo-pg-XXXXXX)
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
  chmod 700 "$dir"
  password=$(head -c 24 /dev/urandom | base64 | tr -dc A-Za-z0-9)
  as_owner "$bin/initdb" -D "$dir/data" -U postgres --auth-local=trust --auth-host=scram-sha-256 >"$dir/initdb.log"
  port=""
  for _ in 1 2 3 4 5; do
    candidate=$((30000 + RANDOM % 20000))
    if as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-c listen_addresses=127.0.0.1 -p $candidate -k $dir" start >/dev/null; then
      port=$candidate
      break
    fi
  done
  if [ -z "$port" ]; then
    cat "$dir/server.log" >&2
    exit 1
  fi
  as_owner "$bin/psql" -h "$dir" -p "$port" -U postgres -d postgres -v ON_ERROR_STOP=1 -q <<SQL
CREATE ROLE quibo LOGIN PASSWORD '$password';
CREATE DATABASE quibo OWNER quibo;
SQL
  (umask 077; printf 'dir=%s\nport=%s\npassword=%s\n' "$dir" "$port" "$password" >"$state")
  echo "PostgreSQL on 127.0.0.1:$port"
  ;;
halt | stop)
  [ -f "$state" ] || exit 0
  read_state
  if [ -d "$dir/data" ]; then
    as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null 2>&1 || true
  fi
  if [ "$action" = stop ]; then
    rm -rf "$dir" "$state"
  fi
  ;;
*)
  echo "usage: $0 start|halt|stop STATE" >&2
  exit 2
  ;;
esac

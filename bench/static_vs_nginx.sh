#!/usr/bin/env bash
# Static files: the server against Debian's nginx (one worker, sendfile on)
# on the same files, side by side in one run, over loopback.
#
#   bench/static_vs_nginx.sh [build folder] [seconds per run]
#
# Prints requests/s of each for favicon.ico and dist/index.js (16
# connections each) and the ratio server/nginx.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-5}
base="$build/base"
server="$base/quibo-server"
files=(favicon.ico dist/index.js)

source bench/common.sh
bench_need nginx wrk curl python3
[ -x "$server" ] || { echo "no server at $server: build quibo-server first" >&2; exit 1; }
for f in "${files[@]}"; do
  [ -f "$base/$f" ] || { echo "no $base/$f: build the dist target first" >&2; exit 1; }
done

bench_scratch quibo-static-bench

# nginx serves a copy of the same files from its own folder, so that it can
# run as an unprivileged user whatever the checkout's permissions are.
root="$scratch/root"
for f in "${files[@]}"; do
  mkdir -p "$root/$(dirname "$f")"
  cp "$base/$f" "$root/$f"
done
nginx_port=$(free_port)
bench_nginx_conf "$scratch" "  sendfile on;
  tcp_nopush on;
  include /etc/nginx/mime.types;
  server {
    listen 127.0.0.1:$nginx_port;
    root $root;
  }"
bench_nginx "$scratch"

server_port=$(free_port)
"$server" --headless "$server_port" >"$scratch/server.log" 2>&1 &
pids+=($!)

wait_for "http://127.0.0.1:$nginx_port/favicon.ico"
wait_for "http://127.0.0.1:$server_port/favicon.ico"

rate() {
  wrk -t1 -c16 -d"${seconds}s" "$1" | awk '/^Requests\/sec:/ { print $2 }'
}

printf '%-16s %14s %14s %8s\n' file "server req/s" "nginx req/s" ratio
for f in "${files[@]}"; do
  ours=$(rate "http://127.0.0.1:$server_port/$f")
  theirs=$(rate "http://127.0.0.1:$nginx_port/$f")
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  printf '%-16s %14.0f %14.0f %8s\n' "$f" "$ours" "$theirs" "$ratio"
done

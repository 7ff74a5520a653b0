#!/usr/bin/env bash
# Static files: the server against Debian's nginx (one worker, sendfile on)
# on the same files, side by side in one run, over loopback; with https,
# both over HTTPS with one certificate made by the openssl command.
#
#   bench/static_vs_nginx.sh [build folder] [seconds per run] [https]
#
# Prints requests/s of each for favicon.ico and dist/index.js (16
# kept-alive connections each) and the ratio server/nginx.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-5}
scheme=http
[ "${3:-}" = https ] && scheme=https
base="$build/base"
server="$base/quibo-server"
files=(favicon.ico dist/index.js)

source bench/common.sh
bench_need nginx wrk curl python3 openssl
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
listen="listen 127.0.0.1:$nginx_port;"
if [ "$scheme" = https ]; then
  tls="$scratch/tls"
  mkdir -p "$tls"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=127.0.0.1 \
    -keyout "$tls/key.pem" -out "$tls/cert.pem" 2>/dev/null
  listen="listen 127.0.0.1:$nginx_port ssl;
    ssl_certificate $tls/cert.pem;
    ssl_certificate_key $tls/key.pem;
    ssl_protocols TLSv1.2 TLSv1.3;"
fi
bench_nginx_conf "$scratch" "  sendfile on;
  tcp_nopush on;
  include /etc/nginx/mime.types;
  server {
    $listen
    root $root;
  }"
bench_nginx "$scratch"

# Over HTTPS the server runs from a base folder of its own that names the
# pair; made after nginx has its folder, whose files it opens to others.
own_base=()
if [ "$scheme" = https ]; then
  mkdir -p "$scratch/base"
  cp "$tls/cert.pem" "$tls/key.pem" "$base/favicon.ico" "$scratch/base/"
  chmod 600 "$scratch/base/key.pem"
  echo '{"certfile":"cert.pem","keyfile":"key.pem"}' >"$scratch/base/config.json"
  own_base=(--base="$scratch/base")
fi

server_port=$(free_port)
"$server" --headless "${own_base[@]}" "$server_port" >"$scratch/server.log" 2>&1 &
pids+=($!)

wait_for "$scheme://127.0.0.1:$nginx_port/favicon.ico"
wait_for "$scheme://127.0.0.1:$server_port/favicon.ico"

rate() {
  wrk -t1 -c16 -d"${seconds}s" "$1" | awk '/^Requests\/sec:/ { print $2 }'
}

printf '%-16s %14s %14s %8s\n' file "server req/s" "nginx req/s" ratio
for f in "${files[@]}"; do
  ours=$(rate "$scheme://127.0.0.1:$server_port/$f")
  theirs=$(rate "$scheme://127.0.0.1:$nginx_port/$f")
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  printf '%-16s %14.0f %14.0f %8s\n' "$f" "$ours" "$theirs" "$ratio"
done

#!/usr/bin/env bash
# Two nodes behind nginx against one node behind nginx, in one run: both
# nodes start from one base folder with deploy/quibo-node, as an operator
# starts them, and each setup gets an nginx of its own made from
# deploy/nginx/quibo.conf (one worker). bench/nodes/NodesLoad.cpp opens pages
# of the load app through each and clicks them, in turns.
#
#   bench/nodes.sh [build folder] [seconds per round] [rounds]
#
# Prints clicks per second of each setup (median of the rounds), the CPU the
# servers, nginx and the client spent per click, and the ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-3}
rounds=${3:-5}
site=deploy/nginx/quibo.conf

source bench/common.sh
bench_need nginx curl python3 perl
for file in "$build/base/quibo-server" "$build/base/quibo-node" "$build/bench/nodes_load" "$build/bench/apps/load.so"; do
  [ -e "$file" ] || { echo "no $file: cmake --build $build --target nodes_load" >&2; exit 1; }
done

bench_scratch quibo-nodes-bench

# A port base whose next two ports are free, for nodes 1 and 2.
port_base() {
  python3 - <<'PY'
import random, socket
for _ in range(100):
    base = random.randrange(20000, 60000)
    try:
        for port in (base + 1, base + 2):
            s = socket.socket(); s.bind(("127.0.0.1", port)); s.close()
        print(base); break
    except OSError:
        pass
PY
}
# One base folder for both nodes: the load app; vcls/ and dist/ come from
# the server's own folder.
base="$scratch/base"
mkdir -p "$base/apps"
cp "$build/bench/apps/load.so" "$base/apps/"
echo '{"listen":"127.0.0.1","trustproxy":"127.0.0.1","draintimeout":0}' >"$base/config.json"
export QUIBO_PORT_BASE
QUIBO_PORT_BASE=$(port_base)
servers=()
for node in 1 2; do
  "$build/base/quibo-node" "$node" --base="$base" >"$scratch/node$node.log" 2>&1 &
  pids+=($!)
  servers+=($!)
done
for node in 1 2; do wait_for "http://127.0.0.1:$((QUIBO_PORT_BASE + node))/_quibo/health"; done

# The shipped site for the first `count` nodes of its three, on our ports.
nginx_for() {
  local count=$1 folder="$scratch/nginx$1" port=$2
  mkdir -p "$folder"
  perl -ne "next if /^[^#]*(:808([0-9])\\b|quibo_node([0-9]);)/ && (\$2 // \$3) > $count;
            s/127\\.0\\.0\\.1:808([0-9])/'127.0.0.1:'.($QUIBO_PORT_BASE + \$1)/ge;
            s/listen 80;/listen 127.0.0.1:$port;/; print" "$site" >"$folder/quibo.conf"
  bench_nginx_conf "$folder" "  keepalive_requests 1000000;
  include $folder/quibo.conf;"
  bench_nginx "$folder"
  masters+=("$nginx_pid")
  wait_for "http://127.0.0.1:$port/dist/quibo.js"
}
masters=()
proxy1=$(free_port)
nginx_for 1 "$proxy1"
proxy2=$(free_port)
nginx_for 2 "$proxy2"
workers=$(for master in "${masters[@]}"; do pgrep -P "$master"; done | paste -sd, -)

echo "nodes on ports $((QUIBO_PORT_BASE + 1)) and $((QUIBO_PORT_BASE + 2)), nginx (1 worker each) on $proxy1 (node 1) and $proxy2 (nodes 1 and 2); $(nproc) cores"
"$build/bench/nodes_load" "$proxy1" "$proxy2" --seconds "$seconds" --rounds "$rounds" \
  --servers "$(IFS=,; echo "${servers[*]}")" --proxies "$workers"

#!/usr/bin/env bash
# What a page costs, every figure in one go: each benchmark below measures
# its own floor (a bare GET, nginx, one node) in the same run as its figures
# and prints its table with the ratios.
#
#   bench/page_cost.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" -j "$(nproc)" --target quibo-server standard_components app_demo bench_app_load \
  load_harness nodes_load reply_compression

step() { printf '\n## %s\n' "$1"; }
step "Sessions and clicks (load harness)"
"$build/bench/load_harness"
step "First load in Chromium"
QUIBO_BUILD_DIR="$build" node bench/pageload/pageload.mjs 5
step "Uploads: peak memory"
bench/upload_peak.sh "$build"
step "Static files against nginx"
bench/static_vs_nginx.sh "$build"
step "One node against two behind nginx"
bench/nodes.sh "$build"
step "Compressed answers"
"$build/bench/reply_compression"

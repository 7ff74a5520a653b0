#!/usr/bin/env bash
# Live pages: click latency while background jobs run, what a push costs
# against an event reply, many pages with open channels (live_bench), and
# the time a push takes from a click in one browser context to the label of
# another (push_latency.mjs), each against its floor of the same run.
#
#   bench/live.sh [build folder] [channels]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
channels=${2:-10000}
cmake --build "$build" --target live_bench standard_components
"$build/bench/live_bench" --channels "$channels"
echo
echo "Push latency in chromium:"
echo
QUIBO_BUILD_DIR="$build" node bench/live/push_latency.mjs

#!/usr/bin/env bash
# Sets up, builds and runs every test, then each fuzz target for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
scripts/fuzz.sh "${FUZZ_SECONDS:-10}"

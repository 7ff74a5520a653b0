#!/usr/bin/env bash
# Installs everything the project needs on Debian 12. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev libboost-system-dev
  nlohmann-json3-dev
  libsoci-dev libsqlite3-dev
  zlib1g-dev libbrotli-dev  # pages and updates go compressed
  libsodium-dev  # the keyed hash of the lines a page has
  libssl-dev openssl  # HTTPS on the listener; the tests make their certificates with the openssl command
  postgresql  # the database tests run a throw-away server of their own
  curl
  brotli  # compressed copies of the browser resources, written by the build
  qt6-base-dev fonts-wqy-microhei xvfb xauth  # console window, its Chinese texts, screenshots
  chromium
  nginx  # the scale-out test puts it in front of several servers
  wrk  # the static-file benchmark against nginx
  procps python3  # the benchmarks find nginx's workers and free ports
  clang libclang-rt-14-dev  # the fuzz targets: clang and its libFuzzer and sanitizer runtimes
  dpkg-dev file systemd  # the Debian package: its library dependencies worked out, its unit verified
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
command -v npm >/dev/null || missing+=(nodejs npm)
if [ "${#missing[@]}" -gt 0 ]; then
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Browser resources and the browser tests' driver, pinned by their lock files.
(cd web && npm ci --no-audit --no-fund --loglevel=error)
(cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)

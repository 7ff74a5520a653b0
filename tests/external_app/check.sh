#!/usr/bin/env bash
# Installs the SDK into a scratch prefix, builds the app and its own
# component plug-in there with find_package, loads the app the way the
# server does and runs the app's own test on the installed test kit.
set -euo pipefail
source "$(dirname "$0")/../support/serve.sh"
build_dir=$1 source_dir=$2 probe=$3 build_vcls=$4
shift 4
app_options=("$@")  # for the app's configure: the sanitized build's flags
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
cmake -S "$source_dir" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/prefix" -DQUIBO_BASE_DIR="$work/base" \
  "${app_options[@]}" >/dev/null
cmake --build "$work/build" >/dev/null
test -f "$work/base/apps/hello.so"
test -f "$work/base/vcls/qbtgauge.so"
"$probe" "$work/base/apps/hello.so" | grep -qx "THelloForm Hello"
echo "external app and plug-in built, app loaded"
# The kit takes the plug-ins from one folder: the app's own beside the
# standard ones of the install (an install without them: the build's).
standard_vcls="$work/prefix/lib/quibo/vcls"
[ -d "$standard_vcls" ] || standard_vcls=$build_vcls
cp "$standard_vcls"/*.so "$work/base/vcls/"
QUIBO_VCLS_DIR="$work/base/vcls" "$work/build/hello_test"
echo "external app's kit test passed"

# The installed server runs the app from the app's own build folder, as
# README teaches, with a data folder of its own (what the run writes stays
# out of the build) and the component plug-ins, browser resources and
# favicon of the install.
cmake -S "$source_dir" -B "$work/app" -DCMAKE_PREFIX_PATH="$work/prefix" "${app_options[@]}" >/dev/null
cmake --build "$work/app" >/dev/null
test -f "$work/app/apps/hello.so"
mkdir "$work/data"
echo '{"port":0,"listen":"127.0.0.1"}' >"$work/data/config.json"
trap 'qb_stop_server 2>/dev/null || true; rm -rf "$work"' EXIT
qb_start_server "$work/server.log" "$work/prefix/bin/quibo-server" --headless --base="$work/data" \
  --apps="$work/app/apps" 0
reply=$(qb_init_page "$port" hello.qb)
case "$reply" in
  *'"m":"html"'*'<title>Hello</title>'*) ;;
  *) echo "unexpected reply: $reply" >&2; exit 1 ;;
esac
# The app's folder has no dist/: the page runtime the page names comes from
# the install's.
runtime=$(grep -o 'dist/v-[0-9a-f]*/quibo\.js' <<<"$reply" | head -n 1)
[ -n "$runtime" ] || { echo "the page names no page runtime: $reply" >&2; exit 1; }
curl -sSf --max-time 10 -o /dev/null "http://127.0.0.1:$port/$runtime"
curl -sSf --max-time 10 -o /dev/null "http://127.0.0.1:$port/favicon.ico"
qb_stop_server
[ ! -e "$work/app/config.json" ] || { echo "the run wrote into the build folder" >&2; exit 1; }
echo "installed server ran the external app"

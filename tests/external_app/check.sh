#!/usr/bin/env bash
# Installs the SDK into a scratch prefix, builds the app there with
# find_package, loads the result the way the server does and runs the
# app's own test on the installed test kit.
set -euo pipefail
build_dir=$1 source_dir=$2 probe=$3 build_vcls=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
cmake -S "$source_dir" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/prefix" -DQUIBO_BASE_DIR="$work/base" >/dev/null
cmake --build "$work/build" >/dev/null
test -f "$work/base/apps/hello.so"
"$probe" "$work/base/apps/hello.so" | grep -qx "THelloForm Hello"
echo "external app built and loaded"
# The kit finds the installed component plug-ins beside itself; an install
# without them is tested with the build's.
if [ -d "$work/prefix/lib/quibo/vcls" ]; then
  "$work/build/hello_test"
else
  QUIBO_VCLS_DIR="$build_vcls" "$work/build/hello_test"
fi
echo "external app's kit test passed"

# The installed server runs the app from the app's own build folder, taking
# the component plug-ins and browser resources from the install.
cmake -S "$source_dir" -B "$work/app" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/app" >/dev/null
test -f "$work/app/apps/hello.so"
echo '{"port":0,"listen":"127.0.0.1"}' >"$work/app/config.json"
"$work/prefix/bin/quibo-server" --headless --base="$work/app" 0 >"$work/server.log" 2>&1 &
server=$!
trap 'kill -INT $server 2>/dev/null || true; wait $server 2>/dev/null || true; rm -rf "$work"' EXIT
port=
for _ in $(seq 1 200); do
  port=$(sed -n 's/.*listening on port \([0-9]*\).*/\1/p' "$work/server.log")
  [ -n "$port" ] && break
  kill -0 $server 2>/dev/null || break
  sleep 0.1
done
[ -n "$port" ] || { cat "$work/server.log" >&2; exit 1; }
init='%7B%22m%22:%22init%22,%22url%22:%22hello.qb%22,%22params%22:%22%22,%22os%22:1,%22screenwidth%22:800,%22screenheight%22:600%7D'
reply=$(curl -sS --max-time 10 "http://127.0.0.1:$port/$init")
# The reply is percent-encoded JSON: the whole page of the app.
reply=$(printf '%b' "${reply//%/\\x}")
case "$reply" in
  *'"m":"html"'*'<title>Hello</title>'*) ;;
  *) echo "unexpected reply: $reply" >&2; exit 1 ;;
esac
kill -INT $server
wait $server
echo "installed server ran the external app"

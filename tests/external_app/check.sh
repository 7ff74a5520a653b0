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

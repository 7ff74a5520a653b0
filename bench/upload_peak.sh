#!/usr/bin/env bash
# Peak resident memory of the server while a 60 MiB upload is received and
# stored, and the time the upload takes on loopback. One fresh server per
# kind of upload, so that each peak is its own.
#   bench/upload_peak.sh [build-dir]        (default: build)
set -euo pipefail
build=$(realpath "${1:-build}")
size=$((60 * 1024 * 1024))
work=$(mktemp -d /tmp/quibo-bench-XXXXXX)
pid=
cleanup() { [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

head -c "$size" /dev/urandom >"$work/body.bin"
# A multipart body must fit its headers and boundaries into the limit too.
head -c $((size - 1024)) "$work/body.bin" >"$work/part.bin"

kib() { awk -v k="$1" '$1 == k":" { print $2 }' "/proc/$pid/status"; }

run() {  # kind, curl arguments...
    local kind=$1; shift
    local base="$work/base-$kind"
    mkdir -p "$base/vcls" "$base/apps"
    cp "$build/base/quibo-server" "$base/"
    cp -P "$build"/base/libquibo_sdk.so* "$base/"
    "$base/quibo-server" --headless 0 >"$work/out-$kind" 2>&1 &
    pid=$!
    local port=
    for _ in $(seq 100); do
        port=$(sed -n 's/.*listening on port \([0-9]*\).*/\1/p' "$work/out-$kind")
        [[ -n $port ]] && break
        sleep 0.1
    done
    [[ -n $port ]] || { echo "server did not start"; cat "$work/out-$kind"; exit 1; }
    local before; before=$(kib VmHWM)
    local result; result=$(curl -s -o /dev/null -w '%{http_code} %{time_total}' "$@" "http://127.0.0.1:$port${URLPATH}" || true)
    local after; after=$(kib VmHWM)
    local file; file=$(find "$base/upload" -type f 2>/dev/null | head -1)
    local stored=none
    [[ -n $file ]] && { cmp -s "$file" "$SOURCE" && stored="$(stat -c %s "$file") bytes, same as sent" || stored="DIFFERENT"; }
    printf '%-9s status %s  time %ss  VmHWM before %6d KiB  after %6d KiB  (+%d KiB; limit %d KiB)  stored: %s\n' \
        "$kind" ${result% *} ${result#* } "$before" "$after" $((after - before)) $((size / 1024)) "${stored:-none}"
    kill "$pid"; wait "$pid" 2>/dev/null || true; pid=
}

SOURCE=$work/body.bin URLPATH=/cgi-bin/body.bin run binary -H 'Content-Type: application/binary' --data-binary "@$work/body.bin"
SOURCE=$work/part.bin URLPATH=/upload run multipart -F "file=@$work/part.bin;filename=part.bin"

#!/usr/bin/env bash
# Every text resource of the built dist/ from 1 KiB up has a gzip and a
# brotli copy beside it that decompresses to the file and is not older than
# it; fonts and images get none.
set -uo pipefail
dist="$1/dist"
[ -d "$dist" ] || { echo "no $dist"; exit 1; }
failures=0 checked=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
while IFS= read -r -d '' file; do
  case "$file" in *.gz|*.br) continue ;; esac
  size=$(stat -c %s "$file")
  case "${file##*.}" in
    js|css|svg|json|html|map) text=1 ;;
    *) text=0 ;;
  esac
  if [ "$text" = 1 ] && [ "$size" -ge 1024 ]; then
    checked=$((checked + 1))
    for kind in gz br; do
      copy="$file.$kind"
      if [ ! -f "$copy" ]; then fail "$copy is missing"; continue; fi
      [ "$copy" -ot "$file" ] && fail "$copy is older than its file"
      if [ "$kind" = gz ]; then gzip -dc "$copy"; else brotli -dc "$copy"; fi | cmp -s - "$file" ||
        fail "$copy does not decompress to its file"
    done
  else
    for kind in gz br; do [ -e "$file.$kind" ] && fail "$file.$kind should not be there"; done
  fi
done < <(find "$dist" -type f -print0)
# The resources the pages load are all among them.
for name in vue.js index.js axios.min.js theme-chalk/index.css quibo.js quibo.css; do
  [ -f "$dist/$name.gz" ] && [ -f "$dist/$name.br" ] || fail "$name has no copies"
done
echo "$checked files checked, $failures failures"
[ "$failures" = 0 ]

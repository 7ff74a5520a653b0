#!/usr/bin/env bash
# Each folder includes only from itself and the layers below it; the
# plug-ins (component plug-ins, example apps) see the SDK alone, and nothing
# of the server includes them. A quoted include is found by its path as the
# build's include folders find it: the folder holding a file of that name.
#   tests/layering/check.sh [source root]
set -euo pipefail
cd "${1:-$(dirname "$0")/../..}"

# From the bottom; folders of one line are one layer and include nothing of
# each other.
layers=(
  "log files"
  "sdk"
  "loop"
  "net plugins"
  "render upload db"
  "context"
  "protocol"
  "host"
  "console testkit"
  "program"
)
plugins="components examples"

declare -A level
for i in "${!layers[@]}"; do
  for folder in ${layers[$i]}; do level[$folder]=$i; done
done
for folder in $plugins; do level[$folder]=plugin; done

# The folders that may be included from folder.
allowed() {
  local own=$1 folder
  for folder in "${!level[@]}"; do
    [ "$folder" = "$own" ] && { echo "$folder"; continue; }
    [ "${level[$folder]}" = plugin ] && continue
    if [ "${level[$own]}" = plugin ]; then
      if [ "${level[$folder]}" -le "${level[sdk]}" ]; then echo "$folder"; fi
    elif [ "${level[$folder]}" -lt "${level[$own]}" ]; then
      echo "$folder"
    fi
  done
  return 0
}

# The folders holding a header, by the header's file name, as
# "folder:path" words.
declare -A holders
while read -r folder path; do
  holders[${path##*/}]+="$folder:$path "
done < <(for folder in "${!level[@]}"; do
  find "$folder" -name '*.h' -not -path '*/node_modules/*' -printf "$folder %p\n"
done)

status=0
for own in "${!level[@]}"; do
  may=" $(allowed "$own" | tr '\n' ' ') "
  while IFS=: read -r file include; do
    name=${include#*\"}
    name=${name%\"*}
    # Beside the including file first, as the compiler looks.
    if [ -f "$(dirname "$file")/$name" ]; then continue; fi
    found=
    for entry in ${holders[${name##*/}]:-}; do
      # "common/QbWeb.h" is found only in a folder named common.
      if [[ "/${entry#*:}" == */"$name" ]]; then found+=" ${entry%%:*}"; fi
    done
    if [ -z "$found" ]; then continue; fi  # a generated or outside header
    ok=
    for holder in $found; do
      if [[ "$may" == *" $holder "* ]]; then ok=1; fi
    done
    if [ -z "$ok" ]; then
      echo "$file includes \"$name\" from$found, which $own may not include" >&2
      status=1
    fi
  done < <(grep -rHE '^\s*#\s*include\s*"' --include='*.h' --include='*.cpp' "$own" | grep -v node_modules || true)
done
if [ "$status" = 0 ]; then echo "every include comes from its own folder or a layer below"; fi
exit "$status"

#!/usr/bin/env bash
# Sets up, builds and runs the server with the example apps on port 8080.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
server=build/base/quibo-server
if [ ! -x "$server" ]; then
  echo "The base folder is ready in build/base; the server program is not built yet." >&2
  exit 1
fi
exec "$server" 8080 "$@"

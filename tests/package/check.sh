#!/usr/bin/env bash
# The Debian package, never installed here: built from the build folder,
# unpacked into a scratch folder and run from there, and its control data
# and service unit read.
#   check.sh build BUILD_DIR OUT_DIR
#   check.sh run OUT_DIR
#   check.sh control OUT_DIR VERSION
set -euo pipefail
source "$(dirname "$0")/../support/serve.sh"
mode=$1

the_package() {
  local debs=("$1"/quibo-server_*.deb)
  [ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || { echo "no single package in $1" >&2; exit 1; }
  echo "${debs[0]}"
}

case "$mode" in
build)
  rm -rf "$3"
  mkdir -p "$3"
  cpack -G DEB --config "$2/CPackConfig.cmake" -B "$3" >"$3/cpack.log" 2>&1 || { cat "$3/cpack.log" >&2; exit 1; }
  echo "built $(basename "$(the_package "$3")")"
  ;;

run)
  # The server from the unpacked package, started through bin/ as the unit
  # does, with a writable base folder of its own like the service's: the
  # example apps linked in by the postinst, vcls/ and dist/ from the install.
  deb=$(the_package "$2")
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  dpkg-deb -x "$deb" "$work/root"
  mkdir "$work/base"
  ln -s "$work/root/usr/lib/quibo/apps" "$work/base/apps"
  echo '{"port":0,"listen":"127.0.0.1"}' >"$work/base/config.json"
  # The packaged monitor beside it, through a runtime folder of their own
  # as the unit gives them.
  mkdir -m 0700 "$work/run"
  export XDG_RUNTIME_DIR="$work/run"
  "$work/root/usr/lib/quibo/quibo-monitor" >"$work/monitor.log" 2>&1 &
  monitor=$!
  trap 'kill $monitor 2>/dev/null || true; qb_stop_server 2>/dev/null || true; rm -rf "$work"' EXIT
  for _ in $(seq 1 100); do
    [ -S "$work/run/TMsgMonitor" ] && break
    sleep 0.1
  done
  qb_start_server "$work/server.log" "$work/root/usr/bin/quibo-server" --headless --base="$work/base" 0
  grep -q 'DB ON' "$work/server.log" || { cat "$work/server.log" >&2; echo "the database did not open" >&2; exit 1; }
  reply=$(qb_init_page "$port" default.qb)
  case "$reply" in
    *'"m":"html"'*'<title>Quibo Server</title>'*) ;;
    *) echo "unexpected reply: $reply" >&2; cat "$work/server.log" >&2; exit 1 ;;
  esac
  # The page's resources come from the install's dist/, the page runtime
  # at the address the page names.
  curl -sSf --max-time 10 -o /dev/null "http://127.0.0.1:$port/dist/vue.js"
  runtime=$(grep -o 'dist/v-[0-9a-f]*/quibo\.js' <<<"$reply" | head -n 1)
  [ -n "$runtime" ] || { echo "the page names no page runtime: $reply" >&2; exit 1; }
  curl -sSf --max-time 10 -o /dev/null "http://127.0.0.1:$port/$runtime"
  # The bootstrap page's copy reaches the monitor.
  curl -sSf --max-time 10 -o /dev/null "http://127.0.0.1:$port/default.qb"
  for _ in $(seq 1 100); do
    grep -q '</html>' "$work/monitor.log" && break
    sleep 0.1
  done
  grep -q '</html>' "$work/monitor.log" || { cat "$work/monitor.log" >&2; echo "no page reached the monitor" >&2; exit 1; }
  qb_stop_server
  echo "unpacked server served the default app, its monitor saw the page"
  ;;

control)
  deb=$(the_package "$2")
  version=$3
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  fail() { echo "$*" >&2; exit 1; }

  [ "$(dpkg-deb -f "$deb" Package)" = quibo-server ] || fail "package name: $(dpkg-deb -f "$deb" Package)"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version: $(dpkg-deb -f "$deb" Version), not $version"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture: $(dpkg-deb -f "$deb" Architecture)"
  depends=$(dpkg-deb -f "$deb" Depends)
  # adduser for the postinst; libc6 and the console's Qt only when the
  # libraries' packages were worked out from the programs; SQLite's SOCI
  # backend, which SOCI loads by name, for the default database.
  for needed in adduser libc6 libqt6widgets6 libstdc++6 libsoci-sqlite3-4.0; do
    [[ ", $depends," == *", $needed "* || ", $depends," == *", $needed,"* ]] || fail "Depends lacks $needed: $depends"
  done
  [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"

  dpkg-deb -e "$deb" "$work/control"
  for script in postinst prerm postrm; do
    [ -x "$work/control/$script" ] || fail "maintainer script $script is missing or not executable"
    sh -n "$work/control/$script" || fail "maintainer script $script does not parse"
  done

  # The scripts run against a scratch root (DPKG_ROOT), the commands that
  # would change the machine standing in as recorders.
  stubs="$work/stubs" sys="$work/sys" calls="$work/calls"
  mkdir -p "$stubs" "$sys"
  for command in adduser deluser chown systemctl; do
    printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$command" "$calls" >"$stubs/$command"
  done
  printf '#!/bin/sh\nexit 2\n' >"$stubs/getent"  # no user quibo yet
  chmod +x "$stubs"/*
  maintainer() { env PATH="$stubs:$PATH" DPKG_ROOT="$sys" "$work/control/$1" "$2"; }
  base="$sys/var/lib/quibo"

  maintainer postinst configure
  grep -q '^adduser --system --group --home /var/lib/quibo .* quibo$' "$calls" || fail "postinst created no user: $(cat "$calls")"
  grep -qx 'chown quibo:quibo '"$base" "$calls" || fail "postinst left the base folder to root: $(cat "$calls")"
  [ "$(stat -c %a "$base")" = 750 ] || fail "base folder mode $(stat -c %a "$base")"
  for name in apps media favicon.ico; do
    [ "$(readlink "$base/$name")" = "/usr/lib/quibo/$name" ] || fail "no link $name in the base folder"
  done
  # Again, as on an upgrade, with the operator's own apps and data: kept.
  rm "$base/apps"
  mkdir -p "$base/apps" "$base/upload"
  for file in config.json quibo.db FormHandler.txt upload/photo.jpg; do echo "$file" >"$base/$file"; done
  maintainer postinst configure
  [ -d "$base/apps" ] && [ ! -L "$base/apps" ] || fail "postinst replaced the operator's apps/"
  maintainer prerm remove
  maintainer postrm remove
  for file in config.json quibo.db FormHandler.txt upload/photo.jpg; do
    [ "$(cat "$base/$file" 2>/dev/null)" = "$file" ] || fail "removal lost $file"
  done
  maintainer postrm purge
  [ ! -e "$base" ] || fail "purge left the base folder"

  # What the server writes is no package file, so a removal keeps it.
  contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
  if grep -E '^\./var/|/config\.json$|/quibo\.db$|/upload/' <<<"$contents"; then
    fail "the package holds files the server writes"
  fi
  for file in usr/lib/quibo/quibo-server usr/lib/quibo/quibo-monitor usr/lib/quibo/vcls/ \
              usr/lib/quibo/dist/vue.js usr/lib/quibo/apps/default.so usr/bin/quibo-server \
              usr/lib/quibo/quibo-node usr/lib/systemd/system/quibo-server.service \
              usr/lib/systemd/system/quibo@.service; do
    grep -qx "\./$file" <<<"$contents" || fail "the package lacks $file"
  done

  dpkg-deb -x "$deb" "$work/root"
  unit="$work/root/usr/lib/systemd/system/quibo-server.service"
  exec_start=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$unit")
  [ -x "$work/root$exec_start" ] || fail "ExecStart names $exec_start, which the package does not hold"
  for key in 'Restart=on-failure' 'User=quibo' 'StateDirectory=quibo' 'WorkingDirectory=/var/lib/quibo' \
             'ProtectSystem=strict' 'Environment=XDG_RUNTIME_DIR=/run/quibo' 'RuntimeDirectory=quibo' \
             'WantedBy=multi-user.target'; do
    grep -qx "$key" "$unit" || fail "the unit lacks $key"
  done
  grep -q -- "--base=/var/lib/quibo 8080" "$unit" || fail "the unit does not run the base folder on port 8080"
  # systemd reads the unit without a complaint (it only warns of unknown
  # keys and bad values), its program taken from the unpacked package.
  if command -v systemd-analyze >/dev/null; then
    sed "s|^ExecStart=|ExecStart=$work/root|" "$unit" >"$work/quibo-server.service"
    complaints=$(systemd-analyze verify "$work/quibo-server.service" 2>&1) || fail "systemd-analyze: $complaints"
    [ -z "$complaints" ] || fail "systemd-analyze: $complaints"
  fi
  # The node unit: node N runs through quibo-node on the shared base folder,
  # and systemd reads an instance of it as it reads the unit above.
  nodes="$work/root/usr/lib/systemd/system/quibo@.service"
  grep -qx 'ExecStart=/usr/lib/quibo/quibo-node %i --base=/var/lib/quibo' "$nodes" || fail "the node unit runs no node"
  for key in 'StateDirectory=quibo' 'RuntimeDirectory=quibo' 'RuntimeDirectoryPreserve=yes' 'Restart=on-failure'; do
    grep -qx "$key" "$nodes" || fail "the node unit lacks $key"
  done
  if command -v systemd-analyze >/dev/null; then
    sed "s|^ExecStart=|ExecStart=$work/root|" "$nodes" >"$work/quibo@2.service"
    complaints=$(systemd-analyze verify "$work/quibo@2.service" 2>&1) || fail "systemd-analyze: $complaints"
    [ -z "$complaints" ] || fail "systemd-analyze: $complaints"
  fi
  echo "package control data and units are sound"
  ;;
*)
  echo "unknown mode $mode" >&2
  exit 2
  ;;
esac

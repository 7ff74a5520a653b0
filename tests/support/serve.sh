# Shell helpers for checks that run a server program as a whole: source it.

# qb_start_server LOG PROGRAM ARGS... starts the program headless in the
# background, its output in LOG, and sets $server (its process) and $port
# (the port it says it listens on); fails with the log when it does not.
qb_start_server() {
  local log=$1
  shift
  # The log exists before the program starts: the background child opens
  # it only after the fork, and a read of a missing log ends a set -e caller.
  : >"$log"
  "$@" >"$log" 2>&1 &
  server=$!
  port=
  for _ in $(seq 1 200); do
    port=$(sed -n 's/.*listening on port \([0-9]*\).*/\1/p' "$log")
    [ -n "$port" ] && return 0
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  cat "$log" >&2
  return 1
}

# qb_stop_server stops the server started last, in order, and fails when
# it does not end well.
qb_stop_server() {
  kill -INT "$server"
  wait "$server"
}

# qb_init_page PORT APP prints the server's answer to a page's init of
# APP (e.g. hello.qb), decoded: the app's whole page as JSON.
qb_init_page() {
  local init reply
  init="%7B%22m%22:%22init%22,%22url%22:%22$2%22,%22params%22:%22%22,%22os%22:1,%22screenwidth%22:800,%22screenheight%22:600%7D"
  reply=$(curl -sS --max-time 10 "http://127.0.0.1:$1/$init")
  printf '%b' "${reply//%/\\x}"
}

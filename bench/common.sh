# Shell helpers of the benchmark scripts that run servers and nginx on
# loopback: source it.

# bench_need TOOL... fails unless every tool is installed.
bench_need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)" >&2; exit 1; }
  done
}

# bench_scratch NAME sets $scratch to a fresh folder; every process whose id
# is added to pids is stopped, and the folder removed, on exit.
bench_scratch() {
  scratch=$(mktemp -d "/tmp/$1.XXXXXX")
  pids=()
  trap bench_cleanup EXIT
}
bench_cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# wait_for URL: until it answers 2xx, 15 s at most (an HTTPS one with any
# certificate: ours are made on the spot).
wait_for() {
  for _ in $(seq 150); do
    curl -fsk -o /dev/null --max-time 2 "$1" && return 0
    sleep 0.1
  done
  echo "nothing answers $1" >&2
  return 1
}

# bench_nginx_conf FOLDER HTTP: writes FOLDER/nginx.conf, one worker in the
# foreground with its pid, log and temporary files in FOLDER, and the lines
# HTTP inside its http block.
bench_nginx_conf() {
  local folder=$1
  cat >"$folder/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $folder/nginx.pid;
error_log $folder/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $folder/body;
  proxy_temp_path $folder/proxy;
  fastcgi_temp_path $folder/fastcgi;
  uwsgi_temp_path $folder/uwsgi;
  scgi_temp_path $folder/scgi;
$2
}
CONF
}

# bench_nginx FOLDER: Debian's nginx with FOLDER/nginx.conf, in the
# background (its id added to pids and kept in $nginx_pid), as an
# unprivileged user when we are root; FOLDER becomes that user's.
bench_nginx() {
  local folder=$1
  local args=(-p "$folder" -e "$folder/error.log" -c "$folder/nginx.conf")
  if [ "$(id -u)" -eq 0 ]; then
    local nobody
    nobody=$(id -u nobody)
    chmod 0711 "$scratch"
    chmod -R a+rX "$folder"
    chown -R "$nobody:$nobody" "$folder"
    setpriv --reuid "$nobody" --regid "$nobody" --clear-groups nginx "${args[@]}" &
  else
    nginx "${args[@]}" &
  fi
  nginx_pid=$!
  pids+=("$nginx_pid")
}

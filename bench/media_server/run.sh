#!/bin/sh
# Range-request throughput of the media server against nginx serving the same file on
# loopback, printed as a ratio from one run, after the server's peak memory above idle with
# 12 stalled readers of a 128 MiB file. Installs nginx for this benchmark only.
#   bench/media_server/run.sh [build folder]   (default: build; needs bench/ in the build)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
if ! command -v nginx >/dev/null 2>&1 && [ ! -x /usr/sbin/nginx ]; then
  apt-get install -y --no-install-recommends nginx-light >/dev/null
fi
nginx=$(command -v nginx || echo /usr/sbin/nginx)
cmake --build "$build" --target media_server_bench >/dev/null

work=$(mktemp -d)
trap 'kill "$(cat "$work/nginx.pid" 2>/dev/null)" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/library/bench" "$work/logs"
head -c 67108864 /dev/urandom >"$work/library/bench/picture.mp4"
head -c 134217728 /dev/urandom >"$work/library/bench/stalled.mp4"
# nginx's workers drop to an unprivileged user when started as root.
chmod -R a+rX "$work"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/nginx.conf" <<CONF
worker_processes 1;
daemon on;
pid $work/nginx.pid;
error_log $work/logs/error.log;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $work/logs;
  server {
    listen 127.0.0.1:$port;
    root $work/library;
  }
}
CONF
"$nginx" -c "$work/nginx.conf" -p "$work"
sleep 0.5
"$build/bin/media_server_bench" "$work/library" "$port"

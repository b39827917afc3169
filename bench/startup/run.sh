#!/bin/sh
# Cold start to first paint of the studio against a bare WebKitGTK window loading a static
# page, both on fresh profiles under one virtual display; prints both and their ratio, the
# ratio last.
#   bench/startup/run.sh BUILD_FOLDER [ROUNDS]
set -eu
build=$(cd "${1:?usage: run.sh BUILD_FOLDER [ROUNDS]}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root/web"
exec xvfb-run -a -s "-screen 0 1600x1000x24" \
  node "$root/bench/startup/startup_bench.mjs" "$build/bin/dubdesk" "${2:-5}"

#!/bin/sh
# Cold start to first paint of the studio against a bare WebKitGTK window loading a static
# page, both on fresh profiles under one virtual display; prints both and their ratio, the
# ratio last.
#   bench/startup/run.sh [ROUNDS]   (needs the build from scripts/build.sh)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root/web"
exec xvfb-run -a -s "-screen 0 1600x1000x24" \
  node "$root/bench/startup/startup_bench.mjs" "$root/build/bin/dubdesk" "${1:-5}"

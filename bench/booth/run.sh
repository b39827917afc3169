#!/bin/sh
# The booth window's picture following the main window's during 10 minutes of playback in
# the real windows under a virtual display: the follower's convergence time, its steady
# median error (printed last, as a fraction of the 40 ms goal), its seeks and rate, and both
# windows' processor use.
#   bench/booth/run.sh BUILD_FOLDER [MINUTES]
set -eu
build=$(cd "${1:?usage: run.sh BUILD_FOLDER [MINUTES]}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root/web"
exec xvfb-run -a -s "-screen 0 1600x1000x24" \
  node "$root/bench/booth/booth_bench.mjs" "$build/bin/dubdesk" "${2:-10}"

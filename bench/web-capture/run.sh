#!/bin/sh
# The page's cost of handling one 40 ms capture block (parsing, clock mapping, levels, the
# capture buffer, the journal streamer) over a 30-minute capture, measured in the studio's
# own page in its real window under a virtual display, as a fraction of the 1 ms goal,
# printed last; also the longest journal queue and the web process's memory.
#   bench/web-capture/run.sh BUILD_FOLDER [MINUTES]
set -eu
build=$(cd "${1:?usage: run.sh BUILD_FOLDER [MINUTES]}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root/web"
exec xvfb-run -a -s "-screen 0 1600x1000x24" \
  node "$root/bench/web-capture/page_bench.mjs" "$build/bin/dubdesk" "${2:-30}"

#!/bin/sh
# The page's cost of handling one 40 ms capture block (parsing, clock mapping, levels, the
# capture buffer, the journal streamer) over a 30-minute capture, as a fraction of the 1 ms
# goal, printed last; also the longest journal queue and the memory the capture holds.
# Runs the page's modules under Node.
#   bench/web-capture/run.sh [MINUTES]   (needs web/node_modules from scripts/setup.sh)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root/web"
exec npx --no-install vite-node "$root/bench/web-capture/capture_bench.ts" "$@"

#!/bin/sh
# The web meter's cost per 128-frame quantum (two meters and the tap) as a fraction of the
# quantum's real-time budget, printed last. Runs the modules the worklets run, under Node.
#   bench/web-meter/run.sh   (needs web/node_modules from scripts/setup.sh)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root/web"
exec npx --no-install vite-node "$root/bench/web-meter/meter_bench.ts"

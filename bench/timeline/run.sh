#!/bin/sh
# The timeline's drawing in the studio's window (a 4-hour film, 4000 clips in 65 lanes and
# the bed's waveform): base redraws at the whole-film scale and at 2000 px/s and the top
# canvas during a drag, in milliseconds, and last the worst figure as a ratio to its goal.
# Usage: run.sh BUILD_FOLDER   (needs web/node_modules from scripts/setup.sh and a display,
# e.g. under xvfb-run)
set -eu
build=${1:?usage: run.sh BUILD_FOLDER}
app=$(cd "$build" && pwd)/bin/dubdesk
[ -x "$app" ] || { echo "build the target dubdesk in $build first" >&2; exit 2; }
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$root/web"
npx --no-install esbuild "$root/bench/timeline/timeline_bench.ts" --bundle --format=iife \
  --global-name=timelineBench --log-level=warning --outfile="$work/bench.js"
exec node "$root/bench/timeline/run.mjs" "$app" "$work/bench.js"

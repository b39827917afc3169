#!/bin/sh
# The reference track's 600 s stretch in the studio's real window: the page-thread time of
# the answer as raw 32-bit floats against the time the page would spend parsing the same
# samples as a JSON list of numbers, printed last as their ratio.
# Usage: run.sh BUILD_FOLDER   (needs web/node_modules from scripts/setup.sh and a display,
# e.g. under xvfb-run)
set -eu
build=${1:?usage: run.sh BUILD_FOLDER}
app=$(cd "$build" && pwd)/bin/dubdesk
[ -x "$app" ] || { echo "build the target dubdesk in $build first" >&2; exit 2; }
root=$(cd "$(dirname "$0")/../.." && pwd)
exec node "$root/bench/reference-audio/run.mjs" "$app"

#!/bin/sh
# What an idle studio costs: the share of a core its processes spend over ten seconds with
# nothing playing, against a bare WebKitGTK window showing a static page, measured in turn
# under one virtual display and the private sound server; the ratio last.
#   bench/idle/run.sh BUILD_FOLDER [ROUNDS]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: run.sh BUILD_FOLDER [ROUNDS]}" && pwd)
[ -x "$build/bin/dubdesk" ] || { echo "build dubdesk in $build first" >&2; exit 2; }
cd "$root/web"
exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$root/tests/audio/pulse-rig.sh" run \
  node "$root/bench/idle/idle_bench.mjs" "$build/bin/dubdesk" "${2:-3}"

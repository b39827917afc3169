#!/bin/sh
# The stamps of a 10-minute capture from the private sound server's pipe source against
# the ideal sample clock: maximum and 99th-percentile error and dropped blocks, the maximum
# printed as a ratio to the 2 ms goal. Usage: run.sh BUILD_FOLDER [SECONDS]
set -eu
build=${1:?usage: run.sh BUILD_FOLDER [SECONDS]}
seconds=${2:-600}
bench="$build/bin/capture_bench"
[ -x "$bench" ] || { echo "build the target capture_bench in $build first" >&2; exit 2; }
root=$(cd "$(dirname "$0")/../.." && pwd)
exec bash "$root/tests/audio/pulse-rig.sh" run "$bench" "$seconds"

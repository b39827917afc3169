#!/bin/sh
# The streaming loudness meter's cost against libebur128 measuring the same things on the
# same samples, printed last as the ratio ours / libebur128 (goal at most 1.0).
# Usage: run.sh BUILD_FOLDER [SECONDS]
set -eu
build=${1:?usage: run.sh BUILD_FOLDER [SECONDS]}
bench="$build/bin/meter_bench"
[ -x "$bench" ] || { echo "build the target meter_bench in $build first" >&2; exit 2; }
"$bench" "${2:-60}"

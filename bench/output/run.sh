#!/bin/sh
# The output's film mix per second of output (64 takes, a bed and live edits) against the
# same output thread loop writing silence, as fractions of real time; the last line is the
# mix's own cost as a ratio to the 2 % goal. Usage: run.sh BUILD_FOLDER [SECONDS]
set -eu
build=${1:?usage: run.sh BUILD_FOLDER [SECONDS]}
bench="$build/bin/output_bench"
[ -x "$bench" ] || { echo "build the target output_bench in $build first" >&2; exit 2; }
exec "$bench" "${2:-60}"

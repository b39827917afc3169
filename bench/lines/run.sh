#!/bin/sh
# lines_from_words on 50k words and 5k speaker turns (or the counts given): the time of the
# call and the peak resident memory of the run.
# Usage: run.sh BUILD_FOLDER [WORDS TURNS]
set -eu
build=${1:?usage: run.sh BUILD_FOLDER [WORDS TURNS]}
bench="$build/bin/lines_bench"
[ -x "$bench" ] || { echo "build the target lines_bench in $build first" >&2; exit 2; }
"$bench" "${2:-50000}" "${3:-5000}"

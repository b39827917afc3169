#!/bin/sh
# lines_from_words on 50k words and 5k speaker turns (or the counts given), then group_voices
# on 2k, 5k and 10k lines, each in a run of its own: the time of the call and the peak
# resident memory of the run.
# Usage: run.sh BUILD_FOLDER [WORDS TURNS]
set -eu
build=${1:?usage: run.sh BUILD_FOLDER [WORDS TURNS]}
for bench in lines_bench voices_bench; do
  [ -x "$build/bin/$bench" ] || { echo "build the target $bench in $build first" >&2; exit 2; }
done
"$build/bin/lines_bench" "${2:-50000}" "${3:-5000}"
for lines in 2000 5000 10000; do
  "$build/bin/voices_bench" "$lines"
done

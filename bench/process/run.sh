#!/bin/sh
# One cue render (denoise and voice chain, analysis, cut, level) of a 20 s take with the
# default recipe, against ffmpeg running the same denoise and voice chain text by hand on
# the same take, printed as the ratio of the two (each the best of three).
# Usage: run.sh BUILD_FOLDER
set -eu
build=${1:?usage: run.sh BUILD_FOLDER}
bench="$build/bin/process_bench"
[ -x "$bench" ] || { echo "build the target process_bench in $build first" >&2; exit 2; }
ffmpeg=$(command -v ffmpeg)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ours=$("$bench" "$ffmpeg" "$work")
chain=$(cat "$work/chain.txt")
now() { date +%s.%N; }
bare=1e300
for i in 1 2 3; do
  start=$(now)
  "$ffmpeg" -nostdin -hide_banner -loglevel error -y -i "$work/project/take.wav" \
    -af "$chain" -c:a pcm_f32le "$work/bare.wav"
  bare=$(awk -v a="$start" -v b="$(now)" -v best="$bare" 'BEGIN { t = b - a; print (t < best ? t : best) }')
done

awk -v bare="$bare" -v ours="$ours" 'BEGIN {
  printf "bare ffmpeg: %.3f s\ncue render:  %.3f s\nratio:       %.3f (goal at most 1.10)\n",
         bare, ours, ours / bare }'

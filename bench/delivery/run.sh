#!/bin/sh
# The delivery writer with line files and raw takes on 300 lines against ffmpeg converting
# the same 300 cues and 300 takes one after another into 48 kHz mono 24-bit WAVs; the ratio
# (ours / ffmpeg) is printed last.
# Usage: run.sh BUILD_FOLDER
set -eu
build=${1:?usage: run.sh BUILD_FOLDER}
bench="$build/bin/delivery_bench"
[ -x "$bench" ] || { echo "build the target delivery_bench in $build first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" "$(command -v ffmpeg)" "$work" 300 | awk '{
  printf "delivery writer: %.3f s (300 lines, lines and raw)\nffmpeg, 600 files one by one: %.3f s\nratio: %.3f (goal at most 1.0)\n",
         $1, $2, $1 / $2 }'

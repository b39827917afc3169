#!/bin/sh
# The premaster export of a generated project (twenty minutes, four roles, a stereo bed)
# against ffmpeg writing the same six stems one run per stem into 32-bit float WAVs of the
# same length; the ratio (ours / ffmpeg) is printed last.
# Usage: run.sh BUILD_FOLDER [MINUTES]
set -eu
build=${1:?usage: run.sh BUILD_FOLDER [MINUTES]}
minutes=${2:-20}
bench="$build/bin/premaster_bench"
[ -x "$bench" ] || { echo "build the target premaster_bench in $build first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" "$(command -v ffmpeg)" "$work" "$minutes" | awk -v m="$minutes" '{
  printf "premaster export: %.3f s (%d minutes, four roles, a stereo bed)\nffmpeg, six stems one by one: %.3f s\nratio: %.3f (goal at most 0.7)\n",
         $1, m, $2, $1 / $2 }'

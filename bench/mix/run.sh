#!/bin/sh
# render_mix of a generated plan (hundreds of clips with fades, lanes and pans over a stereo
# bed with a ducking lane, tens of minutes) against ffmpeg mixing the same files with its own
# filters into the null muxer; prints ours / ffmpeg last (goal at most 0.5).
# Usage: run.sh BUILD_FOLDER [MINUTES] [CLIPS]
set -eu
build=${1:?usage: run.sh BUILD_FOLDER [MINUTES] [CLIPS]}
bench="$build/bin/mix_bench"
[ -x "$bench" ] || { echo "build the target mix_bench in $build first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" "$(command -v ffmpeg)" "$work" "${2:-20}" "${3:-400}"

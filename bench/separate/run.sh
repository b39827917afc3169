#!/bin/sh
# The separation of a generated ten-minute bed (or SECONDS) through the chunked run with a
# generated band-split model, against a bare session with the same options running the
# same chunks' model inputs back to back, once before the run and once after it (their mean
# is the baseline, so that a load changing meanwhile weighs on both sides alike): the ratio
# is what the run adds to the model's own work (decoding, the transforms, the blend, three
# encoders). Real weights are absent:
# the model's masks are constant, and each call makes a few products of the spectrum with
# a 1025 × 1025 matrix, so that a chunk costs about what a real model's would.
# Then the separation of a minute of bed three ways (bench/three_ways.sh): as the studio
# chooses its threads, pinned to one core, and with one busy loop per core beside it; the
# figure last: loaded/idle and chosen/one-core.
# Usage: run.sh BUILD_FOLDER [SECONDS]
set -eu
build=${1:?usage: run.sh BUILD_FOLDER [SECONDS]}
seconds=${2:-600}
root=$(cd "$(dirname "$0")/../.." && pwd)
bench="$build/bin/separate_bench"
[ -x "$bench" ] || { echo "build the target separate_bench in $build first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$root/tests/fixtures/separation_models.py" mask "$work/model.onnx" \
  --frames dynamic --kind constant --re 0.5 --cost 16
"$bench" "$(command -v ffmpeg)" "$work/model.onnx" "$seconds" "$work" | awk -v s="$seconds" '{
  bare = ($3 + $4) / 2
  printf "bed: %d s in %d chunks\nmodel calls inside the run: %.3f s\n", s, $1, $5
  printf "bare session: %.3f s (%.3f s before the run, %.3f s after it)\nseparation: %.3f s\n", bare, $3, $4, $2
  printf "ours/bare: %.3f (goal at most 1.10)\n", $2 / bare }'

. "$root/bench/three_ways.sh"
way "separation, 60 s of bed" "$bench" "$(command -v ffmpeg)" "$work/model.onnx" 60 "$work"
ways_summary

#!/bin/sh
# The translation of 20 lines (a whole process: load the pack, translate, free) with a
# generated random T5 model, three ways (bench/three_ways.sh): as the studio chooses its
# threads, pinned to one core, and with one busy loop per core beside it. The figure last:
# loaded/idle and chosen/one-core.
# Usage: run.sh BUILD_FOLDER [LINES]
set -eu
build=${1:?usage: run.sh BUILD_FOLDER [LINES]}
lines=${2:-20}
root=$(cd "$(dirname "$0")/../.." && pwd)
bench="$build/bin/translate_bench"
[ -x "$bench" ] || { echo "build the target translate_bench in $build first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" write "$work"

. "$root/bench/three_ways.sh"
way "translation, $lines lines" "$bench" run "$work" "$lines"
ways_summary

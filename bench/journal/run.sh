#!/bin/sh
# The cost of journal_append per block, fsync included, as a fraction of the block's
# real-time duration at 48 kHz, for one capture and for eight recorded together; the
# journal lies in a folder of the build tree, on the disk the program would use (a
# temporary folder may be in memory, where fsync costs nothing).
# Usage: run.sh BUILD_FOLDER [BLOCKS]
set -eu
build=${1:?usage: run.sh BUILD_FOLDER [BLOCKS]}
bench="$build/bin/journal_bench"
[ -x "$bench" ] || { echo "build the target journal_bench in $build first" >&2; exit 2; }
work=$(mktemp -d "$build/journal-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$bench" "$work" "${2:-30}"

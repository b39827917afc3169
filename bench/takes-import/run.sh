#!/bin/sh
# The takes import of every take of a package (a few hundred takes of 10 s) against unzip
# extracting the same takes of the same package, in the same run, and the commit of 4000
# staged takes into a project of 16000 takes; the ratio (ours / unzip) is printed last.
# Usage: run.sh BUILD_FOLDER [TAKES]
set -eu
build=${1:?usage: run.sh BUILD_FOLDER [TAKES]}
takes=${2:-300}
bench="$build/bin/takes_import_bench"
[ -x "$bench" ] || { echo "build the target takes_import_bench in $build first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" "$work" "$takes" | awk -v takes="$takes" '{
  printf "commit of 4000 picks into 16000 takes: %.3f s\ntakes import: %.3f s (%d takes of 10 s)\nunzip, same takes, flushed: %.3f s\nratio: %.3f (goal at most 1.1)\n",
         $3, $1, takes, $2, $1 / $2 }'

#!/bin/sh
# Our package writer packing a roles package (its JSON documents and a 300 MB picture, no
# encode) against zip writing the same files with the same methods, in the same run; the
# ratio (ours / zip) is printed last.
# Usage: run.sh BUILD_FOLDER
set -eu
build=${1:?usage: run.sh BUILD_FOLDER}
bench="$build/bin/roles_package_bench"
[ -x "$bench" ] || { echo "build the target roles_package_bench in $build first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" "$work" 300 | awk '{
  printf "package writer: %.3f s (4 JSON members, a 300 MB picture)\nzip, same files and methods: %.3f s\nratio: %.3f (goal at most 1.1)\n",
         $1, $2, $1 / $2 }'

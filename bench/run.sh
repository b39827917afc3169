#!/bin/sh
# Every benchmark in turn (each folder's run.sh with the build folder), then a table of
# their figures: the name, the figure as the bench prints it (the number after the last
# colon of its last line, or its first number when there is no colon), the goal the bench
# states on that line ("goal at most X" or "goal under X") and the verdict. Each bench's
# whole output is kept in LOGS (a new folder by default), whose name is printed.
# Usage: bench/run.sh BUILD_FOLDER [NAME ...]
set -eu
build=$(cd "${1:?usage: bench/run.sh BUILD_FOLDER [NAME ...]}" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
logs=${LOGS:-$(mktemp -d /tmp/benches.XXXXXX)}
mkdir -p "$logs"
if [ $# -eq 0 ]; then
  set -- $(for script in "$here"/*/run.sh; do basename "$(dirname "$script")"; done)
fi
table="$logs/table"
: > "$table"
for name in "$@"; do
  echo "== $name ($(date -u +%H:%M:%S), load $(cut -d' ' -f1-3 /proc/loadavg))" >&2
  status=0
  sh "$here/$name/run.sh" "$build" > "$logs/$name.log" 2>&1 < /dev/null || status=$?
  tail -n 3 "$logs/$name.log" >&2
  last=$(grep -v '^[[:space:]]*$' "$logs/$name.log" | tail -n 1 || true)
  printf '%s\t%s\t%s\n' "$name" "$status" "$last" >> "$table"
done

echo "logs: $logs"
awk -F '\t' '
  function number(text) { return match(text, /-?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?/) ? substr(text, RSTART, RLENGTH) : "" }
  BEGIN { printf "%-16s %-12s %-14s %s\n", "bench", "figure", "goal", "verdict" }
  {
    name = $1; status = $2; line = $3
    after = line; sub(/.*:/, "", after)
    figure = number(index(line, ":") ? after : line)
    goal = ""; bound = ""
    if (match(line, /goal at most -?[0-9.]+/)) { bound = "at most"; goal = substr(line, RSTART + 13, RLENGTH - 13) }
    else if (match(line, /goal under -?[0-9.]+/)) { bound = "under"; goal = substr(line, RSTART + 11, RLENGTH - 11) }
    if (status == 2) verdict = "not run (exit 2: see its log)"
    else if (status != 0) verdict = "failed (exit " status ")"
    else if (figure == "") verdict = "no figure"
    else if (goal == "") verdict = "no goal stated"
    else if (bound == "at most") verdict = (figure + 0 <= goal + 0) ? "meets" : "misses"
    else verdict = (figure + 0 < goal + 0) ? "meets" : "misses"
    printf "%-16s %-12s %-14s %s\n", name, figure == "" ? "-" : figure, goal == "" ? "-" : bound " " goal, verdict
  }' "$table"

# Timing for the inference benches: each piece of work as the studio chooses its threads on
# the machine as it is ("idle"), pinned to one core, and with one busy loop per core
# running beside it the whole run ("loaded"). Source it, call `way NAME COMMAND...` per
# piece of work, then `ways_summary`, whose last line is the figure:
# loaded/idle (at most 2 is the goal) and chosen/one-core (at most 1). The caller's
# scratch folder $work is removed at the end.
now() { date +%s.%N; }
ways_last="$work/last-line"
# seconds COMMAND...: the shorter of two runs' wall time; the command's last output line
# goes to the file $ways_last.
seconds() {
  shortest=""
  for _ in 1 2; do
    start=$(now)
    "$@" 2>/dev/null | tail -n 1 >"$ways_last"
    took=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')
    shortest=$(awk -v s="$shortest" -v t="$took" 'BEGIN { print (s == "" || t < s) ? t : s }')
  done
  echo "$shortest"
}
ways_busy=""
busy_start() {
  for _ in $(seq "$(nproc)"); do
    sh -c 'while :; do :; done' &
    ways_busy="$ways_busy $!"
  done
}
busy_stop() {
  # shellcheck disable=SC2086  # the list splits into pids
  [ -n "$ways_busy" ] && kill $ways_busy 2>/dev/null
  ways_busy=""
}
trap 'busy_stop; rm -rf "$work"' EXIT
ways_idle=0 ways_one=0 ways_loaded=0
one_core=$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')
printf '%-28s %12s %12s %12s  %s\n' "work" "idle" "one core" "loaded" "threads chosen (idle)"
way() {
  name=$1
  shift
  idle=$(seconds "$@")
  chosen=$(cat "$ways_last")
  one=$(seconds taskset -c "$one_core" "$@")
  busy_start
  loaded=$(seconds "$@")
  busy_stop
  printf '%-28s %10.3f s %10.3f s %10.3f s  %s\n' "$name" "$idle" "$one" "$loaded" "$chosen"
  ways_idle=$(awk -v a="$ways_idle" -v b="$idle" 'BEGIN { print a + b }')
  ways_one=$(awk -v a="$ways_one" -v b="$one" 'BEGIN { print a + b }')
  ways_loaded=$(awk -v a="$ways_loaded" -v b="$loaded" 'BEGIN { print a + b }')
}
ways_summary() {
  echo "load average before the run: $ways_load; processors: $(nproc)"
  awk -v i="$ways_idle" -v o="$ways_one" -v l="$ways_loaded" \
    'BEGIN { printf "loaded/idle %.1f, chosen/one-core %.1f\n", l / i, i / o }'
}
ways_load=$(cut -d' ' -f1-3 /proc/loadavg)

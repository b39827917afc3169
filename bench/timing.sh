# Timing for the run.sh scripts that compare ours with a baseline of the tool's own: the
# script defines `ours` and `bare`, each printing its seconds, and calls best_of_two.
now() { date +%s.%N; }
faster() { awk -v a="$1" -v b="$2" 'BEGIN { print (a < b ? a : b) }'; }
# Each side twice, interleaved; the faster run counts (the machine's load moves single
# runs). Sets `ours` and `bare`.
best_of_two() {
  first_ours=$(ours)
  first_bare=$(bare)
  second_ours=$(ours)
  second_bare=$(bare)
  ours=$(faster "$first_ours" "$second_ours")
  bare=$(faster "$first_bare" "$second_bare")
}

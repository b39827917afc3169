#!/bin/sh
# One cue render (measurement, denoise and voice chain, analysis, cut, level) of a 20 s take
# with the default recipe, against the same ffmpeg runs made serially by hand on the same
# files: the ratio is what the render adds to the tool's own work (each the best of three).
# Then the whole processing job on a 40-line project against the same tool runs made one by
# one by hand, with the processors idle before it and the cores its runs used on average;
# its ratio is printed last (goal at most 0.5 on a machine with 4 or more idle processors).
# Usage: run.sh BUILD_FOLDER
set -eu
build=${1:?usage: run.sh BUILD_FOLDER}
bench="$build/bin/process_bench"
job_bench="$build/bin/process_job_bench"
for b in "$bench" "$job_bench"; do
  [ -x "$b" ] || { echo "build the targets process_bench and process_job_bench in $build first" >&2; exit 2; }
done
ffmpeg=$(command -v ffmpeg)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/runs"

# The tool the render starts: ffmpeg itself, writing down each run's arguments while asked to.
cat > "$work/ffmpeg" <<SH
#!/bin/sh
[ -n "\${DUBDESK_BENCH_LOG:-}" ] && printf '%s\0' "\$@" > "\$DUBDESK_BENCH_LOG/\$(date +%s%N)"
exec "$ffmpeg" "\$@"
SH
chmod +x "$work/ffmpeg"

ours=$("$bench" "$work/ffmpeg" "$work")
runs=$(ls "$work/runs" | wc -l)
# The render's own work folder is gone once it ends; the runs by hand need it back.
cat "$work"/runs/* | tr '\0' '\n' | grep "^$work/project/processed/" | xargs -r -n1 dirname | sort -u | xargs -r mkdir -p
now() { date +%s.%N; }
bare=1e300
for i in 1 2 3; do
  start=$(now)
  for run in $(ls "$work/runs" | sort -n); do
    xargs -0 -a "$work/runs/$run" "$ffmpeg" </dev/null >/dev/null 2>&1
  done
  bare=$(awk -v a="$start" -v b="$(now)" -v best="$bare" 'BEGIN { t = b - a; print (t < best ? t : best) }')
done

awk -v bare="$bare" -v ours="$ours" -v runs="$runs" 'BEGIN {
  printf "the same %d ffmpeg runs by hand: %.3f s\ncue render: %.3f s\nratio: %.3f (goal at most 1.10)\n",
         runs, bare, ours, ours / bare }'

mkdir "$work/job"
"$job_bench" "$ffmpeg" "$work/job" | awk '{
  printf "whole job: %.3f s (40 lines)\nthe same %d runs by hand: %.3f s\nidle processors before the job: %.1f\ncores used: %.2f\njob ratio: %.3f (goal at most 0.5 with 4 or more idle processors)\n",
         $2, $1, $3, $5, $4, $2 / $3 }'

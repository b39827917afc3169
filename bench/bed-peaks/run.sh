#!/bin/sh
# bed_peaks on a generated hour-long picture against ffmpeg alone decoding the same stream
# with the same arguments into the null device, printed last as the ratio ours / ffmpeg
# (goal at most 1.1) with the command's peak memory, which is also measured on a tenth of
# the film: the peaks are reduced as they are read, so it grows by the peaks alone (800
# bytes a second of film), not by the samples. Each side runs twice, interleaved, and its
# faster run counts (the machine's load moves single runs), the larger peak memory.
# Usage: run.sh BUILD_FOLDER [MINUTES]
set -eu
build=${1:?usage: run.sh BUILD_FOLDER [MINUTES]}
minutes=${2:-60}
invoke="$build/bin/dubdesk-invoke"
[ -x "$invoke" ] || { echo "build the target dubdesk-invoke in $build first" >&2; exit 2; }
ffmpeg=$(command -v ffmpeg)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds=$((minutes * 60))
short=$((seconds / 10))
project() {  # NAME SECONDS: a project whose picture is the first SECONDS of the long one
  mkdir -p "$work/library/$1"
  printf '{"id":"%s","title":"Bench","kind":"video","created":"2025-03-01T14:22:33Z"}\n' "$1" \
    > "$work/library/$1/project.json"
}
echo "making the picture ($minutes minutes: 32x32 at 1 fps, a 48 kHz stereo sound)..." >&2
project long
"$ffmpeg" -nostdin -hide_banner -loglevel error \
  -f lavfi -i "color=c=gray:s=32x32:r=1:d=$seconds" \
  -f lavfi -i "sine=frequency=220:sample_rate=48000:duration=$seconds" \
  -filter_complex "[1:a]pan=stereo|c0=c0|c1=0.5*c0[a]" -map 0:v -map "[a]" \
  -c:v libx264 -preset ultrafast -g 600 -c:a aac -b:a 128k -movflags +faststart \
  "$work/library/long/picture.mp4"
project short
"$ffmpeg" -nostdin -hide_banner -loglevel error -i "$work/library/long/picture.mp4" -t "$short" \
  -c copy -movflags +faststart "$work/library/short/picture.mp4"
mkdir -p "$work/data"
printf '{"library":"%s"}\n' "$work/library" > "$work/data/settings.json"

. "$(dirname "$0")/../timing.sh"

# Runs bed_peaks on the project and prints the seconds it took and the command's peak
# resident memory in KiB (its own, not the decoder's: read from /proc while it runs).
ours() {
  start=$(now)
  "$invoke" --data "$work/data" --raw-out "$work/$1.f32" bed_peaks "{\"id\":\"$1\"}" \
    > "$work/$1.reply" &
  pid=$!
  peak=0
  while kill -0 "$pid" 2>/dev/null; do
    hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$hwm" ] && peak=$hwm
    sleep 0.05
  done
  wait "$pid"
  grep -q '"raw"' "$work/$1.reply" || { cat "$work/$1.reply" >&2; exit 1; }
  awk -v a="$start" -v b="$(now)" -v peak="$peak" 'BEGIN { print b - a, peak }'
}

bare() {
  start=$(now)
  "$ffmpeg" -nostdin -hide_banner -y -loglevel error -i "$work/library/long/picture.mp4" \
    -map 0:a:0 -ac 1 -ar 8000 -f f32le /dev/null
  awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }'
}
larger() { awk -v a="$1" -v b="$2" 'BEGIN { print (a > b ? a : b) }'; }

set -- $(ours short)
short_peak=$2
first_bare=$(bare)
set -- $(ours long)
first_ours=$1
long_peak=$2
second_bare=$(bare)
set -- $(ours long)
bare=$(faster "$first_bare" "$second_bare")
long_seconds=$(faster "$first_ours" "$1")
long_peak=$(larger "$long_peak" "$2")
peaks=$(($(wc -c < "$work/long.f32") / 4))

awk -v bare="$bare" -v ours="$long_seconds" -v long="$long_peak" -v short="$short_peak" \
    -v peaks="$peaks" -v minutes="$minutes" 'BEGIN {
  printf "peaks:        %d for %d minutes (%.1f MiB)\n", peaks, minutes, peaks * 4 / 1048576
  printf "ffmpeg alone: %.2f s\nbed_peaks:    %.2f s\n", bare, ours
  printf "peak memory:  %.1f MiB for a tenth of the film\n", short / 1024
  printf "ratio: %.3f (goal at most 1.1), peak memory %.1f MiB\n", ours / bare, long / 1024 }'

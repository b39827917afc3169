#!/bin/sh
# The film import of a generated 10-minute 1080p film, timed against bare ffmpeg doing the
# same work (the frame scan, then one run making the proxy picture with the bed and the
# reference), printed as the ratio of the two. Usage: run.sh BUILD_FOLDER
set -eu
build=${1:?usage: run.sh BUILD_FOLDER}
bench="$build/bin/import_bench"
[ -x "$bench" ] || { echo "build the target import_bench in $build first" >&2; exit 2; }
ffmpeg=$(command -v ffmpeg)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "making the film (10 minutes, 1920x1080, 25 fps, two sound tracks)..." >&2
"$ffmpeg" -nostdin -hide_banner -loglevel error \
  -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=600 \
  -f lavfi -i sine=frequency=220:duration=600 -f lavfi -i sine=frequency=330:duration=600 \
  -map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -crf 23 -g 50 -c:a aac -b:a 128k \
  "$work/film.mkv"

now() { date +%s.%N; }

start=$(now)
"$ffmpeg" -nostdin -hide_banner -loglevel error -i "$work/film.mkv" -map 0:v:0 -c copy \
  -f framecrc pipe:1 > /dev/null
"$ffmpeg" -nostdin -hide_banner -loglevel error -y -i "$work/film.mkv" \
  -map 0:v:0 -fps_mode cfr -r 25/1 -vf "setpts=PTS-STARTPTS,scale=1280:720:flags=area,format=yuv420p" \
  -c:v libx264 -preset veryfast -crf 19 -g 12 -keyint_min 12 -sc_threshold 0 \
  -bsf:v h264_metadata=colour_primaries=1:transfer_characteristics=1:matrix_coefficients=1 \
  -map 0:a:0 -af "asetpts=PTS-STARTPTS,aformat=sample_rates=48000:channel_layouts=stereo" \
  -c:a aac -b:a 256k -ar 48000 -ac 2 -movflags +faststart "$work/bare.mp4" \
  -map 0:a:1 -vn -af asetpts=PTS-STARTPTS -c:a aac -b:a 192k "$work/bare.m4a"
bare=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')

ours=$("$bench" "$ffmpeg" "$work/film.mkv" "$work/library")

awk -v bare="$bare" -v ours="$ours" 'BEGIN {
  printf "bare ffmpeg: %.1f s\nimport:      %.1f s\nratio:       %.3f (goal at most 1.15)\n",
         bare, ours, ours / bare }'

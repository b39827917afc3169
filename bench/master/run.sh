#!/bin/sh
# render_master (profile "stream") of a generated project whose mix is MINUTES (default 10)
# of stereo noise with bursts whose peaks need the limiter at that target, against ffmpeg
# alone normalising that mix as a file in two passes (a measuring run of its loudness
# normaliser, then the normalising run with the measured values, the same target and
# true-peak ceiling, and 24-bit dither into a WAV). Ours includes rendering the mix.
# Prints ours / ffmpeg last (goal at most 0.7).
# Usage: run.sh BUILD_FOLDER [MINUTES]
set -eu
build=${1:?usage: run.sh BUILD_FOLDER [MINUTES]}
minutes=${2:-10}
invoke="$build/bin/dubdesk-invoke"
[ -x "$invoke" ] || { echo "build the target dubdesk-invoke in $build first" >&2; exit 2; }
ffmpeg=$(command -v ffmpeg)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seconds=$((minutes * 60))
quiet() { "$ffmpeg" -nostdin -hide_banner -loglevel error -y "$@"; }

# The project: one line whose processed cue is a second of silence at 0.5 s, the film's
# own sound as the bed at 0 dB, so the mix is that sound.
film="$work/library/film"
mkdir -p "$film/takes" "$film/processed" "$work/data"
printf '{"library":"%s"}\n' "$work/library" > "$work/data/settings.json"
printf '{"id":"film","title":"Bench","kind":"video","created":"2025-03-01T14:22:33Z"}\n' > "$film/project.json"
printf '{"fps":24,"roles":[{"id":"r1"}],"lines":[{"id":"L1","roleId":"r1"}]}\n' > "$film/script.json"
printf '{"lines":{"L1":{"star":"L1-t1.wav"}}}\n' > "$film/session.json"
printf '{"frames":%d,"fps":24}\n' $((seconds * 24)) > "$film/film.json"
: > "$film/takes/L1-t1.wav"
printf '{"created":"2026-01-01","cues":[{"line":"L1","take":"L1-t1.wav","file":"L1.wav","startSample":24000,"rate":48000,"roleId":"r1","lufs":-20,"voice":[12,24]}]}\n' \
  > "$film/processed/cues.json"
printf '%s' '{"v":1,"layout":"stereo","bed":{"kind":"original","db":0.0,"mute":false,"duck":{"on":false,"depth":12.0,"attack":200.0,"hold":150.0,"release":500.0,"band":"full"}},"roles":{},"dialogue":{"db":0.0},"master":{"db":0.0},"clips":{}}' \
  > "$film/mix.json"
quiet -f lavfi -i "anullsrc=r=48000:cl=mono" -af atrim=end_sample=48000 -c:a pcm_s24le "$film/processed/L1.wav"
echo "making the film ($minutes minutes: pink noise with a loud burst every 2 s)..." >&2
quiet -f lavfi -i "color=c=gray:s=32x32:r=1:d=$seconds" \
  -f lavfi -i "anoisesrc=c=pink:r=48000:a=0.05:d=$seconds:seed=11" \
  -f lavfi -i "aevalsrc=0.8*sin(2*PI*700*t)*lt(mod(t\,2)\,0.05)|0.7*sin(2*PI*900*t)*lt(mod(t+1\,2)\,0.05):s=48000:d=$seconds" \
  -filter_complex "[1:a]asplit[l][r];[l][r]join=inputs=2:channel_layout=stereo[n];[n][2:a]amix=inputs=2:normalize=0[a]" \
  -map 0:v -map "[a]" -c:v libx264 -preset ultrafast -c:a aac -b:a 256k -movflags +faststart \
  "$film/picture.mp4"
# The mix as a file for ffmpeg: the film's sound as 48 kHz float, as the mix renders it.
quiet -i "$film/picture.mp4" -map 0:a:0 -ar 48000 -c:a pcm_f32le "$work/mix.wav"

. "$(dirname "$0")/../timing.sh"
ours() {
  rm -rf "$film/master"
  start=$(now)
  "$invoke" --data "$work/data" render_master '{"id":"film","profile":"stream"}' > "$work/reply"
  end=$(now)
  grep -q '"ok"' "$work/reply" || { cat "$work/reply" >&2; exit 1; }
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
bare() {
  start=$(now)
  "$ffmpeg" -nostdin -hide_banner -i "$work/mix.wav" \
    -af loudnorm=I=-14:TP=-1:LRA=20:print_format=json -f null - 2> "$work/measured"
  value() { sed -n "s/.*\"$1\" : \"\\([^\"]*\\)\".*/\\1/p" "$work/measured"; }
  quiet -i "$work/mix.wav" -af "loudnorm=I=-14:TP=-1:LRA=20:measured_I=$(value input_i):measured_TP=$(value input_tp):measured_LRA=$(value input_lra):measured_thresh=$(value input_thresh):offset=$(value target_offset):linear=true,aresample=48000,aresample=osf=s32:dither_method=triangular:output_sample_bits=24" \
    -c:a pcm_s24le -rf64 auto "$work/normalised.wav"
  awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }'
}

best_of_two
report=$(cat "$work/reply")
awk -v ours="$ours" -v bare="$bare" -v minutes="$minutes" -v report="$report" 'BEGIN {
  match(report, /"gain":[-0-9.e]+/); gain = substr(report, RSTART + 7, RLENGTH - 7)
  match(report, /"maxDb":[-0-9.e]+/); limited = substr(report, RSTART + 8, RLENGTH - 8)
  printf "render_master (stream, %d minutes of stereo): %.2f s, gain %s dB, limiter up to %s dB\n", minutes, ours, gain, limited
  printf "ffmpeg two-pass normalisation of the mix:     %.2f s\n", bare
  printf "ratio: %.3f (goal at most 0.7)\n", ours / bare }'

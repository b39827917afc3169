#!/bin/sh
# export_stems (after plan_stems, with the options lines and raw) of a generated project of
# LINES (default 300) processed lines with a 3 s cue and a 3 s take each, against ffmpeg
# converting the same cue and take files one after another into 48 kHz mono 24-bit WAVs.
# Only the export_stems call counts: its reply's arrival less the plan's, in one run of
# dubdesk-invoke (the plan's token lives in that process). Prints ours / ffmpeg last
# (goal at most 1.0).
# Usage: run.sh BUILD_FOLDER [LINES]
set -eu
build=${1:?usage: run.sh BUILD_FOLDER [LINES]}
lines=${2:-300}
invoke="$build/bin/dubdesk-invoke"
[ -x "$invoke" ] || { echo "build the target dubdesk-invoke in $build first" >&2; exit 2; }
ffmpeg=$(command -v ffmpeg)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
quiet() { "$ffmpeg" -nostdin -hide_banner -loglevel error -y "$@"; }

# The project: role R1, lines L1…LN each with its chosen take and its processed cue, the
# cues placed one second apart. One cue and one take are rendered, the others are copies:
# the bench times delivering, not making.
film="$work/library/film"
mkdir -p "$film/takes" "$film/processed" "$work/data"
printf '{"library":"%s"}\n' "$work/library" > "$work/data/settings.json"
printf '{"id":"film","title":"Bench","kind":"video","created":"2025-03-01T14:22:33Z"}\n' > "$film/project.json"
printf '{"fps":25}\n' > "$film/film.json"
quiet -f lavfi -i "sine=f=330:r=48000:d=3" -c:a pcm_s24le "$work/cue.wav"
quiet -f lavfi -i "sine=f=440:r=48000:d=3" -c:a pcm_s24le "$work/take.wav"
awk -v n="$lines" -v film="$film" -v work="$work" 'BEGIN {
  script = "{\"fps\":25,\"roles\":[{\"id\":\"R1\",\"name\":\"Anna\",\"actor\":\"Kate\"}],\"lines\":["
  session = "{\"lines\":{"
  cues = "{\"format\":2,\"created\":\"2026-01-01T00:00:00Z\",\"cues\":["
  for (i = 1; i <= n; i++) {
    sep = i > 1 ? "," : ""
    line = "L" i
    script = script sep "{\"id\":\"" line "\",\"roleId\":\"R1\",\"text\":\"line " i "\",\"window\":[" i * 25 "," i * 25 + 75 "]}"
    session = session sep "\"" line "\":{\"star\":\"" line "-t1.wav\"}"
    cues = cues sep "{\"line\":\"" line "\",\"take\":\"" line "-t1.wav\",\"file\":\"" line ".wav\",\"startFrame\":" i * 25 \
           ",\"startSample\":" i * 48000 ",\"rate\":48000,\"trim\":0,\"frames\":75,\"lufs\":-20,\"voice\":[" i * 25 "," i * 25 + 75 \
           "],\"window\":[" i * 25 "," i * 25 + 75 "],\"role\":\"R1\"}"
    print "cp \"" work "/cue.wav\" \"" film "/processed/" line ".wav\""
    print "cp \"" work "/take.wav\" \"" film "/takes/" line "-t1.wav\""
  }
  print script "]}" > (film "/script.json")
  print session "}}" > (film "/session.json")
  print cues "]}" > (film "/processed/cues.json")
}' | sh

printf '%s\n' 'plan_stems {"id":"film","opts":{"lines":true,"raw":true},"title":"Deliver"}' \
  'export_stems {"id":"film","token":1}' > "$work/script"

. "$(dirname "$0")/../timing.sh"
ours() {
  rm -rf "$work/dest"
  # Each reply line stamped as it arrives: the export starts as the plan's reply is printed.
  "$invoke" --data "$work/data" --dialog "$work/dest" --script "$work/script" |
    python3 -c 'import sys, time
for line in sys.stdin:
    print(f"{time.monotonic():.6f} {line}", end="", flush=True)' > "$work/replies"
  grep -q '^[0-9.]* {"line":2,"ok"' "$work/replies" || { cut -c1-2000 "$work/replies" >&2; exit 1; }
  awk '{ stamp[NR] = $1 } END { print stamp[2] - stamp[1] }' "$work/replies"
}
bare() {
  rm -rf "$work/by-hand"
  mkdir "$work/by-hand"
  start=$(now)
  i=1
  while [ "$i" -le "$lines" ]; do
    quiet -i "$film/processed/L$i.wav" -ar 48000 -ac 1 -c:a pcm_s24le "$work/by-hand/cue-L$i.wav"
    quiet -i "$film/takes/L$i-t1.wav" -ar 48000 -ac 1 -c:a pcm_s24le "$work/by-hand/take-L$i.wav"
    i=$((i + 1))
  done
  awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }'
}

best_of_two
files=$(find "$work/dest" -name '*.wav' | wc -l)
awk -v ours="$ours" -v bare="$bare" -v lines="$lines" -v files="$files" 'BEGIN {
  printf "export_stems (%d lines, lines and raw: %d WAVs): %.2f s\n", lines, files, ours
  printf "ffmpeg, %d files one by one:                 %.2f s\n", 2 * lines, bare
  printf "ratio: %.3f (goal at most 1.0)\n", ours / bare }'

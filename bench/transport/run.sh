#!/bin/sh
# Plays as the studio starts them (the film's sound decoded from the key on, count-in beeps,
# the rest fed on), recorded from the private sound server's monitor: first on the machine
# as it is, then with one busy loop per core beside it the whole run. The loaded figures
# come last, against the idle run printed before them.
# Usage: run.sh BUILD_FOLDER [PLAYS]
set -eu
build=${1:?usage: run.sh BUILD_FOLDER [PLAYS]}
plays=${2:-40}
bench="$build/bin/transport_bench"
[ -x "$bench" ] || { echo "build the target transport_bench in $build first" >&2; exit 2; }
root=$(cd "$(dirname "$0")/../.." && pwd)
tool=$(command -v ffmpeg)
work=$(mktemp -d)
loops=""
finish() {
  for pid in $loops; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap finish EXIT INT TERM
# The film's sound, a 220 Hz tone, decoded by the tool as a film's is; PCM, whose seeks land
# on their sample (a coded film's may not), so that the figures are the output's own.
"$tool" -loglevel error -f lavfi -i "sine=frequency=220:sample_rate=48000:duration=70" \
  -af "volume=0.5" -ac 2 -c:a pcm_s16le "$work/film.wav"
run() { bash "$root/tests/audio/pulse-rig.sh" run "$bench" "$tool" "$work/film.wav" "$plays" "$1"; }
idle=$(run idle)
for _ in $(seq "$(nproc)"); do
  sh -c 'while :; do :; done' &
  loops="$loops $!"
done
loaded=$(run loaded)
echo "$idle" | grep -v '^figures'
echo "$loaded" | grep -v '^figures'
set -- $(echo "$idle" | grep '^figures')
idle_first=$4
set -- $(echo "$loaded" | grep '^figures')
echo "first sound loaded / idle: $(awk -v a="$4" -v b="$idle_first" 'BEGIN { printf "%.2f", a / b }')"
echo "loaded: beep $2 ms, placement $3 ms, first sound $4 ms, underflows $5 per 100 plays"

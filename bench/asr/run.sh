#!/bin/sh
# The voice-activity detector over a minute of sound and whisper_words over the same minute
# (each a whole process: load, run, free), on the same tiny generated models, three ways
# (bench/three_ways.sh): as the studio chooses its threads, pinned to one core, and with one
# busy loop per core beside it. The figure last: loaded/idle and chosen/one-core.
# Usage: run.sh BUILD_FOLDER
set -eu
build=${1:?usage: run.sh BUILD_FOLDER}
root=$(cd "$(dirname "$0")/../.." && pwd)
bench="$build/bin/asr_bench"
[ -x "$bench" ] || { echo "build the target asr_bench in $build first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 "$root/tests/fixtures/whisper_model.py" "$work/model.bin" --type q8_0 \
  --language-id 21 --end 200  # 21: Ukrainian in the library's table
/usr/bin/python3 "$root/tests/fixtures/silero_model.py" "$work/vad.bin" --speech everywhere
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i sine=frequency=300:sample_rate=16000:duration=60 \
  -ac 1 -f f32le "$work/sound.f32"

. "$root/bench/three_ways.sh"
way "voice activity, 60 s" "$bench" vad "$work/vad.bin" "$work/sound.f32"
way "recognition, 60 s" "$bench" words "$work/model.bin" "$work/sound.f32"
ways_summary

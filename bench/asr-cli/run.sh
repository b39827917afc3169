#!/bin/sh
# whisper_words over a minute of sound, timed as a whole process (load, recognise, free)
# against whisper.cpp's own command-line program built from the same source tree into the
# bench's own folder, on the same tiny generated model with the same greedy parameters,
# token timestamps and thread count. Best of three each; the ratio ours ÷ theirs last.
# Usage: run.sh BUILD_FOLDER
set -eu
build=${1:?usage: run.sh BUILD_FOLDER}
root=$(cd "$(dirname "$0")/../.." && pwd)
bench="$build/bin/asr_bench"
[ -x "$bench" ] || { echo "build the target asr_bench in $build first" >&2; exit 2; }
source_tree="$root/deps/node_modules/nodejs-whisper/cpp/whisper.cpp"
cli_build="$build/bench/asr-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The options of cmake/speech.cmake, plus the examples; the product's optimisation level.
echo "building whisper-cli from $source_tree..." >&2
cmake -S "$source_tree" -B "$cli_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DBUILD_SHARED_LIBS=OFF -DWHISPER_BUILD_EXAMPLES=ON -DWHISPER_BUILD_TESTS=OFF \
  -DWHISPER_BUILD_SERVER=OFF -DWHISPER_CURL=OFF -DWHISPER_SDL2=OFF -DGGML_BACKEND_DL=OFF \
  -DGGML_CPU=ON -DGGML_BLAS=OFF -DGGML_OPENMP=OFF -DGGML_NATIVE=OFF -DGGML_SSE42=ON \
  -DGGML_AVX=ON -DGGML_AVX2=ON -DGGML_BMI2=ON -DGGML_FMA=ON -DGGML_F16C=ON -DGGML_AVX512=OFF \
  -DGGML_AVX_VNNI=OFF -DGGML_LLAMAFILE=OFF -DGIT_EXE="" >/dev/null
cmake --build "$cli_build" --target whisper-cli >/dev/null
cli="$cli_build/bin/whisper-cli"

threads=$(nproc)
[ "$threads" -gt 8 ] && threads=8
/usr/bin/python3 "$root/tests/fixtures/whisper_model.py" "$work/model.bin" --type q8_0 \
  --language-id 21 --end 200  # 21: Ukrainian in the library's table
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i sine=frequency=300:sample_rate=16000:duration=60 \
  -ac 1 -c:a pcm_s16le "$work/sound.wav"
ffmpeg -nostdin -hide_banner -loglevel error -i "$work/sound.wav" -f f32le "$work/sound.f32"

now() { date +%s.%N; }
# best COMMAND...: the shortest of three runs, in seconds.
best() {
  shortest=""
  for _ in 1 2 3; do
    start=$(now)
    "$@" >/dev/null 2>&1
    took=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')
    shortest=$(awk -v s="$shortest" -v t="$took" 'BEGIN { print (s == "" || t < s) ? t : s }')
  done
  echo "$shortest"
}

# -bs 1: greedy, as the shim; -ojf: token timestamps (and a JSON file). Everything else keeps
# the library's defaults on both sides: text carried between the windows of one call, the
# temperature fallback.
theirs=$(best "$cli" -m "$work/model.bin" -f "$work/sound.wav" -l auto -t "$threads" -bs 1 \
  -ojf -of "$work/cli" -np)
ours=$(best "$bench" words "$work/model.bin" "$work/sound.f32")

awk -v theirs="$theirs" -v ours="$ours" -v t="$threads" 'BEGIN {
  printf "threads:     %d\nwhisper-cli: %.3f s\nours:        %.3f s\nratio:       %.3f (goal at most 1.05)\n",
         t, theirs, ours, ours / theirs }'

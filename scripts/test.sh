#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test: the native tests, the tests in a real
# window under a virtual display, and the native tests once more under AddressSanitizer
# and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$root/scripts/setup.sh"
"$root/scripts/build.sh"
xvfb-run -a -s "-screen 0 1600x1000x24" \
  ctest --test-dir "$root/build" --output-on-failure --timeout 600 -j "$jobs"

# The readers of outside input under libFuzzer (clang), each for a bounded time.
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/fuzz" -G Ninja \
  -DDUBDESK_SHELL=OFF -DDUBDESK_SPEECH=OFF -DDUBDESK_BENCH=OFF -DDUBDESK_UNITY=OFF
cmake --build "$root/build/fuzz" --target fuzzers
ctest --test-dir "$root/build/fuzz" --output-on-failure --timeout 600 -R '^fuzz_' -j "$jobs"

# The sanitizer build leaves out the speech libraries (third-party code, not ours).
# Line tables (-g1) are all a sanitizer report needs, at a fraction of full debug
# information's compile time.
cmake -S "$root" -B "$root/build/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DDUBDESK_SANITIZE=ON -DDUBDESK_SPEECH=OFF -DDUBDESK_BENCH=OFF
cmake --build "$root/build/asan"
# The round trip of every timecode of a day (31 million labels, plain arithmetic) runs in
# the main build only: under the sanitizers it alone takes minutes. So does the journal's
# crash test, which forks a hundred recording processes from a threaded test process (under
# the sanitizers the forked children's harness replies do not come in time).
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  xvfb-run -a -s "-screen 0 1600x1000x24" \
  ctest --test-dir "$root/build/asan" --output-on-failure --timeout 600 -j "$jobs" -LE no-sanitize \
    -E '^(TimecodeText\.EveryFrameOfADayRoundTrips|JournalCrash\.EveryAcknowledgedBlockSurvivesAKill)$'

#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test: the tests in a real window under a
# virtual display against the product as built, then the native tests and the fuzzers of
# the readers of outside input under AddressSanitizer and UndefinedBehaviorSanitizer. Ends
# with each stage's wall time, then one line in the test runner's words over all lists.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
logs=$(mktemp -d)
display=(xvfb-run -a -s "-screen 0 1600x1000x24")

stages=()
# stage NAME COMMAND...: runs the command, keeping its wall time for the closing table.
stage() {
  local name=$1 started=$SECONDS
  shift
  current=$name
  "$@"
  stages+=("$(printf '%-22s %6d s' "$name" $((SECONDS - started)))")
  current=""
}
# tests NAME CTEST-ARGS...: one ctest list on a virtual display, its summary kept for the
# closing line.
tests() {
  local name=$1
  shift
  "${display[@]}" ctest --output-on-failure --timeout 600 -j "$jobs" "$@" | tee "$logs/$name.log"
}
closing() {
  local status=$? passed=0 failed=0 total=0 line
  [ -n "${current:-}" ] && stages+=("$(printf '%-22s %6s   failed' "$current" "-")")
  echo
  # The runner's own summary is all a short tail of this output shows: name the failed
  # window journeys and their first error line, and the machine's size, here.
  grep -h -A1 -E '^not ok - ' "$logs"/*.log 2>/dev/null | grep -v -E '^--$' | cut -c1-200 | head -8 || true
  echo "machine: $(nproc) processors"
  echo "stage                    wall"
  printf '%s\n' "${stages[@]}"
  printf '%-22s %6d s\n' "all" "$SECONDS"
  for log in "$logs"/*.log; do
    [ -f "$log" ] || continue
    line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1 || true)
    [ -n "$line" ] || { failed=$((failed + 1)); continue; }
    read -r f t <<<"$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1 \2/' <<<"$line")"
    failed=$((failed + f)) total=$((total + t))
  done
  passed=$((total - failed))
  if ((total > 0)); then
    echo "$((passed * 100 / total))% tests passed, $failed tests failed out of $total"
  else
    echo "0% tests passed, $failed tests failed out of 0"
  fi
  rm -rf "$logs"
  exit "$status"
}
trap closing EXIT

stage setup "$root/scripts/setup.sh"

# The product, its real-window tests and the benchmarks; of the native unit tests only the
# two folders whose slowest cases do not run under the sanitizers (below).
stage "main build" env DUBDESK_UNIT_TESTS=OFF \
  DUBDESK_BUILD_TARGET="all timecode_tests journal_tests" "$root/scripts/build.sh"
stage "main tests" tests main --test-dir "$root/build" -E '_NOT_BUILT$'

# Every native test and the fuzzers of the readers of outside input, under
# AddressSanitizer and UndefinedBehaviorSanitizer, compiled by clang (libFuzzer comes with
# clang only), embedding the web application the main build made. The speech libraries
# (third-party code, not ours) are left out. Line tables (-g1) are all a sanitizer report
# needs, at a fraction of full debug information's compile time.
stage "sanitizer build" env CC=clang CXX=clang++ DUBDESK_BUILD_DIR="$root/build/asan" \
  "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DDUBDESK_SANITIZE=ON -DDUBDESK_SPEECH=OFF -DDUBDESK_BENCH=OFF \
  -DDUBDESK_WEB_PREBUILT="$root/build/web"
# The round trip of every timecode of a day (31 million labels, plain arithmetic) runs in
# the main build only: under the sanitizers it alone takes minutes. So do the journal's
# crash tests, which fork recording and storing processes from a threaded test process
# (under the sanitizers the forked children's harness replies do not come in time).
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
memory_bound='^(UpdateFeed\.AnEndlessDownloadEndsAtItsLimitInBoundedMemory|ExchangeOpenHostile\.BombsStayWithinBoundedMemory)$'
sanitizer_lists() {
  tests sanitizer --test-dir "$root/build/asan" -LE no-sanitize \
    -E "^(TimecodeText\.EveryFrameOfADayRoundTrips|JournalCrash\..*)\$|$memory_bound"
  # The bounds on resident memory (an update download, hostile packages) run without
  # AddressSanitizer's quarantine of freed blocks (256 MiB), which it would count whatever
  # the code keeps.
  ASAN_OPTIONS=$ASAN_OPTIONS:quarantine_size_mb=0 tests sanitizer-memory \
    --test-dir "$root/build/asan" -R "$memory_bound"
}
stage "sanitizer tests" sanitizer_lists

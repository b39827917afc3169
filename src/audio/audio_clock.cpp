/*
 * Reads the monotonic clock and places wall-clock stamps on it.
 */
#include "audio/audio_clock.hpp"

#include <time.h>

namespace dubdesk {

std::int64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

double monotonic_of_realtime_ns(std::int64_t realtime_ns) {
  timespec real{};
  const std::int64_t before = monotonic_ns();
  clock_gettime(CLOCK_REALTIME, &real);
  const std::int64_t after = monotonic_ns();
  const std::int64_t real_now = std::int64_t{real.tv_sec} * 1'000'000'000 + real.tv_nsec;
  // The wall clock is paired with the midpoint of the two monotonic reads around it; a midpoint of
  // 1000 and a stamp 300 old give 700.
  return 0.5 * static_cast<double>(before + after) - static_cast<double>(real_now - realtime_ns);
}

double audio_clock_ms() { return static_cast<double>(monotonic_ns()) / 1'000'000.0; }

}  // namespace dubdesk

#include "audio/audio_clock.hpp"

#include <time.h>

namespace dubdesk {

std::int64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

double audio_clock_ms() { return static_cast<double>(monotonic_ns()) / 1'000'000.0; }

}  // namespace dubdesk

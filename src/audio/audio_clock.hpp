#pragma once
// The clock on which capture times are stamped: CLOCK_MONOTONIC.
#include <cstdint>

namespace dubdesk {

// Now, in nanoseconds.
std::int64_t monotonic_ns();
// A time of the system's wall clock (as the sound server stamps its timing with) on
// CLOCK_MONOTONIC, in nanoseconds.
double monotonic_of_realtime_ns(std::int64_t realtime_ns);
// Now, in milliseconds with their fraction (the reply of `audio_clock`).
double audio_clock_ms();

}  // namespace dubdesk

#pragma once
// The clock on which capture times are stamped: CLOCK_MONOTONIC.
#include <cstdint>

namespace dubdesk {

// Now, in nanoseconds.
std::int64_t monotonic_ns();
// Now, in milliseconds with their fraction (the reply of `audio_clock`).
double audio_clock_ms();

}  // namespace dubdesk

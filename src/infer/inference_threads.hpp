#pragma once

#include "core/processors.hpp"

namespace dubdesk {

// The most threads inference may use: the processors this process may run on, at most 8;
// 4 when the count cannot be read.
int inference_threads();

// The rule above for a reported processor count (0 when it could not be read).
int inference_threads_for(int reported);

// How many threads a kind of work can keep busy. The voice-activity detector computes one
// tiny graph per 32 ms window: a second thread only adds a wait per window.
inline constexpr int kThreadsForSmallGraphs = 1;
inline constexpr int kThreadsForLargeGraphs = 8;

// The threads for one run, decided once at its start: at most what the work can keep busy
// and inference_threads(), and no more than the processors that other threads leave free
// now, since the library's workers wait for each other at every step and a worker that
// shares its processor holds the whole step up. At least 1.
int run_threads(int useful);

// The rule above for a bound, the processors online (0: unknown), the threads running on
// the machine counting the caller (0: unknown) and what the work can use.
int run_threads_for(int bound, int online, int running, int useful);

}  // namespace dubdesk

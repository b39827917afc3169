#pragma once

#include "core/processors.hpp"

namespace dubdesk {

// Threads for inference: the processors this process may run on, at most 8; 4 when the
// count cannot be read.
int inference_threads();

// The rule above for a reported processor count (0 when it could not be read).
int inference_threads_for(int reported);

}  // namespace dubdesk

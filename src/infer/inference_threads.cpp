#include "infer/inference_threads.hpp"

#include <sched.h>

#include <algorithm>

namespace dubdesk {

int inference_threads_for(int reported) {
  if (reported < 1) return 4;
  return std::min(reported, 8);
}

int processors_available() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

int inference_threads() { return inference_threads_for(processors_available()); }

}  // namespace dubdesk

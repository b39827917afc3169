/*
 * Works out thread counts from processor readings, with the arithmetic kept apart from the
 * readings themselves.
 */
#include "infer/inference_threads.hpp"

#include <algorithm>

namespace dubdesk {

int inference_threads_for(int reported) {
  if (reported < 1) return 4;
  return std::min(reported, 8);
}

int inference_threads() { return inference_threads_for(processors_available()); }

int run_threads_for(int bound, int online, int running, int useful) {
  int threads = std::min(bound, useful);
  // The caller is not counted against itself: 8 online and 4 running leave 8 - 3 = 5.
  if (online > 0 && running > 0) threads = std::min(threads, online - (running - 1));
  return std::max(threads, 1);
}

int run_threads(int useful) {
  return run_threads_for(inference_threads(), processors_online(), threads_running(), useful);
}

}  // namespace dubdesk

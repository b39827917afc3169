#include "infer/inference_threads.hpp"

#include <algorithm>

namespace dubdesk {

int inference_threads_for(int reported) {
  if (reported < 1) return 4;
  return std::min(reported, 8);
}

int inference_threads() { return inference_threads_for(processors_available()); }

}  // namespace dubdesk

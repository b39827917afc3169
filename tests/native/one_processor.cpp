// The speech library's worker threads wait for each other by spinning: beside other tests
// on a two-core machine a call of two seconds took two minutes. Each process of these tests
// keeps to one processor (chosen by its pid, to spread parallel runs), so the product gives
// the library one thread.
#include <sched.h>
#include <unistd.h>

#include <vector>

namespace {

const bool kPinned = [] {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return false;
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  if (cpus.empty()) return false;
  CPU_ZERO(&set);
  CPU_SET(cpus[static_cast<std::size_t>(getpid()) % cpus.size()], &set);
  return sched_setaffinity(0, sizeof set, &set) == 0;
}();

}  // namespace

/*
 * Asks the kernel for processor and thread counts, with 0 standing for failure.
 */
#include "core/processors.hpp"

#include <sched.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace dubdesk {

int processors_available() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

int processors_online() {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 0;
}

int threads_running() {
  std::ifstream stat("/proc/stat");
  std::string key;
  long long value = 0;
  while (stat >> key) {
    if (key == "procs_running") return stat >> value && value > 0 ? static_cast<int>(value) : 0;
    // Drops the rest of the line, so the next word read is the key that begins the following line.
    stat.ignore(1 << 20, '\n');
  }
  return 0;
}

}  // namespace dubdesk

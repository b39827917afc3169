#include "core/free_capacity.hpp"

#include <sched.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace dubdesk {

namespace {

struct Ticks {
  std::uint64_t idle = 0;
  std::uint64_t total = 0;
};

// Each processor's counters from /proc/stat ("cpuN user nice system idle iowait ...").
std::map<int, Ticks> processor_ticks() {
  std::map<int, Ticks> ticks;
  std::ifstream stat("/proc/stat");
  for (std::string line; std::getline(stat, line);) {
    if (!line.starts_with("cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
    std::istringstream fields(line.substr(3));
    int cpu = 0;
    fields >> cpu;
    Ticks entry;
    std::uint64_t value = 0;
    for (int field = 0; fields >> value; ++field) {
      if (field >= 8) break;  // guest time is already inside user time
      entry.total += value;
      if (field == 3 || field == 4) entry.idle += value;
    }
    ticks[cpu] = entry;
  }
  return ticks;
}

}  // namespace

std::optional<double> idle_processors(std::chrono::milliseconds look) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return std::nullopt;
  const auto before = processor_ticks();
  std::this_thread::sleep_for(look);
  const auto after = processor_ticks();
  if (before.empty() || after.empty()) return std::nullopt;
  double idle = 0;
  for (const auto& [cpu, end] : after) {
    const auto start = before.find(cpu);
    if (start == before.end() || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed)) continue;
    // iowait may step back between two reads: a delta that would go below 0 counts as 0.
    const auto delta = [](std::uint64_t from, std::uint64_t to) { return to > from ? to - from : 0; };
    const std::uint64_t total = delta(start->second.total, end.total);
    const std::uint64_t spare = delta(start->second.idle, end.idle);
    // A processor without a tick in the look is counted as idle.
    idle += total == 0 ? 1.0 : std::min(static_cast<double>(spare) / static_cast<double>(total), 1.0);
  }
  return idle;
}

std::optional<std::uint64_t> available_memory() {
  std::ifstream info("/proc/meminfo");
  for (std::string name; info >> name;) {
    std::uint64_t kib = 0;
    if (!(info >> kib)) return std::nullopt;
    if (name == "MemAvailable:") return kib * 1024;
    info.ignore(256, '\n');
  }
  return std::nullopt;
}

}  // namespace dubdesk

/*
 * Chooses a number of parallel lines from idle processors, available memory and the number of
 * lines, whichever allows the fewest, and never less than one.
 */
#include "process/line_workers.hpp"

#include <algorithm>
#include <cmath>

#include "core/free_capacity.hpp"
#include "core/processors.hpp"

namespace dubdesk {

std::size_t line_workers_for(std::optional<double> idle, std::optional<std::uint64_t> memory,
                             std::uint64_t line_bytes, std::size_t lines) {
  // Unreadable counters leave the processors this process may use.
  const double spare = idle ? *idle : static_cast<double>(std::max(processors_available(), 1));
  // 3.6 idle processors give 4 workers, and 0.2 still give 1.
  std::size_t workers = static_cast<std::size_t>(std::max(std::floor(spare + 0.5), 1.0));
  if (memory && line_bytes > 0) {
    // With 8 GiB available and 256 MiB a line, half the memory holds 16 lines.
    workers = std::min<std::size_t>(workers, std::max<std::uint64_t>(*memory / 2 / line_bytes, 1));
  }
  // The upper bound is raised to 1 for an empty job, because clamp needs its bounds in order.
  return std::clamp<std::size_t>(workers, 1, std::max<std::size_t>(lines, 1));
}

std::size_t line_workers(std::size_t lines, std::uint64_t largest_take) {
  // A single line needs no look at the machine's load.
  if (lines <= 1) return 1;
  return line_workers_for(idle_processors(std::chrono::milliseconds(200)), available_memory(),
                          kLineToolBytes + 2 * largest_take, lines);
}

}  // namespace dubdesk

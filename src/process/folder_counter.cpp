/*
 * Adds one atomically and returns the value from before.
 */
#include "process/folder_counter.hpp"

#include <atomic>

namespace dubdesk {

std::uint64_t next_folder_number() {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1);
}

}  // namespace dubdesk

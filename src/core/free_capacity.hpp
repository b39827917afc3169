#pragma once
// What the machine has to spare right now, for work that can spread over processors.
#include <chrono>
#include <cstdint>
#include <optional>

namespace dubdesk {

// The processors this process may run on that stayed idle over a look of that length:
// their idle share summed, so other programs' load counts against them. None when the
// kernel's counters cannot be read.
std::optional<double> idle_processors(std::chrono::milliseconds look);

// The memory the kernel counts as available to new work, in bytes; none when unreadable.
std::optional<std::uint64_t> available_memory();

}  // namespace dubdesk

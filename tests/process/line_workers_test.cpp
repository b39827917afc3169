// How many lines a processing job renders at once, from the idle processors and memory.
#include <gtest/gtest.h>

#include <optional>

#include "core/free_capacity.hpp"
#include "core/processors.hpp"
#include "process/line_workers.hpp"

namespace dubdesk {
namespace {

constexpr std::uint64_t kMiB = 1ULL << 20;

TEST(LineWorkers, TheIdleProcessorsBoundedByMemoryAndTheLines) {
  struct Case {
    std::optional<double> idle;
    std::optional<std::uint64_t> memory;
    std::uint64_t line_bytes;
    std::size_t lines;
    std::size_t workers;
  };
  const Case cases[] = {
      {6.6, 64 * 1024 * kMiB, 128 * kMiB, 40, 7},  // rounded to the nearest processor
      {6.4, 64 * 1024 * kMiB, 128 * kMiB, 40, 6},
      {0.2, 64 * 1024 * kMiB, 128 * kMiB, 40, 1},  // a busy machine still renders one
      {8.0, 1024 * kMiB, 128 * kMiB, 40, 4},       // half the memory: 512 MiB, 4 lines
      {8.0, 100 * kMiB, 128 * kMiB, 40, 1},        // too little memory still renders one
      {8.0, std::nullopt, 128 * kMiB, 40, 8},      // memory unknown: processors decide
      {8.0, 64 * 1024 * kMiB, 128 * kMiB, 3, 3},   // never more than the lines
      {8.0, 64 * 1024 * kMiB, 128 * kMiB, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(line_workers_for(c.idle, c.memory, c.line_bytes, c.lines), c.workers)
        << c.idle.value_or(-1) << " idle, " << c.memory.value_or(0) / kMiB << " MiB, "
        << c.lines << " lines";
  }
  // Unreadable counters leave the processors this process may run on.
  const std::size_t allowed = static_cast<std::size_t>(std::max(processors_available(), 1));
  EXPECT_EQ(line_workers_for(std::nullopt, std::nullopt, kMiB, 1000), allowed);
}

TEST(LineWorkers, TheMachineCountersReadWithinTheirBounds) {
  const auto idle = idle_processors(std::chrono::milliseconds(50));
  ASSERT_TRUE(idle);
  EXPECT_GE(*idle, 0.0);
  EXPECT_LE(*idle, processors_available() + 1e-9);
  const auto memory = available_memory();
  ASSERT_TRUE(memory);
  EXPECT_GT(*memory, 0U);
}

}  // namespace
}  // namespace dubdesk

// Independent tasks on worker threads: each run once, never more at once than the workers,
// outcomes read in order, and the first failure in order as a serial run meets it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/ordered_work.hpp"

namespace dubdesk {
namespace {

AppError failure(std::size_t index) {
  return error_new(ErrorCode::Internal).with_string("task", std::to_string(index));
}

// Counts the tasks running at once; a task can wait until `together` have run at once.
struct Overlap {
  void enter(std::size_t together) {
    std::unique_lock lock(mutex);
    ++running;
    peak = std::max(peak, running);
    changed.notify_all();
    // Bounded only so that a fault cannot hang the test.
    changed.wait_for(lock, std::chrono::seconds(20), [&] { return peak >= together; });
  }
  void leave() {
    std::lock_guard lock(mutex);
    --running;
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t running = 0;
  std::size_t peak = 0;
};

TEST(OrderedWork, RunsTasksBesideEachOtherUpToTheWorkersAndAnswersInOrder) {
  struct Case {
    std::size_t count, workers, peak;
  };
  for (const Case c : {Case{8, 4, 4}, Case{8, 1, 1}, Case{3, 6, 3}, Case{1, 0, 1}}) {
    Overlap overlap;
    std::vector<std::size_t> started;
    std::mutex order;
    const Status all = run_ordered(c.count, c.workers, [&](std::size_t i) -> Status {
      {
        std::lock_guard lock(order);
        started.push_back(i);
      }
      // The first tasks wait for each other: as many run at once as there are workers.
      overlap.enter(i < c.peak ? c.peak : 0);
      overlap.leave();
      return {};
    });
    EXPECT_TRUE(all);
    EXPECT_EQ(overlap.peak, c.peak) << c.count << " tasks, " << c.workers << " workers";
    // Every task ran once.
    std::sort(started.begin(), started.end());
    std::vector<std::size_t> expected(c.count);
    for (std::size_t i = 0; i < c.count; ++i) expected[i] = i;
    EXPECT_EQ(started, expected);
  }
  EXPECT_TRUE(run_ordered(0, 4, [](std::size_t) -> Status { return Unexpected(failure(0)); }));
}

TEST(OrderedWork, NoTaskStartsAfterAFailureAndTheFirstFailureInOrderWins) {
  // Task 2 fails while tasks 0 and 1 still run beside it; then 1 fails too. A serial run
  // would have met task 1's failure, and no task after 2 ever starts.
  std::atomic<bool> release = false;
  std::atomic<int> after = 0;
  OrderedWork work(10, 3, [&](std::size_t i) -> Status {
    if (i == 2) return Unexpected(failure(2));
    if (i > 2) {
      ++after;
      return {};
    }
    while (!release) std::this_thread::yield();
    return i == 1 ? Status(Unexpected(failure(1))) : Status();
  });
  const Status second = work.wait(2);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().params.at("task"), "2");
  release = true;
  EXPECT_TRUE(work.wait(0));
  const Status first = work.wait(1);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().params.at("task"), "1");
  const Status never = work.wait(9);
  ASSERT_FALSE(never);
  EXPECT_EQ(never.error().params.at("task"), "1");
  EXPECT_EQ(after.load(), 0);
}

}  // namespace
}  // namespace dubdesk

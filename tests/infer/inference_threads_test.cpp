// The thread counts of inference: the bound (the processor count, at most 8, 4 when it is
// unknown) and a run's count (within the bound, what the work can use and the processors
// other threads leave free).
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "infer/inference_threads.hpp"

namespace {

TEST(InferenceThreads, TheBoundFollowsTheProcessorCount) {
  struct Case {
    int reported;
    int expected;
  };
  const std::vector<Case> cases = {{0, 4}, {-1, 4}, {1, 1}, {2, 2}, {7, 7}, {8, 8}, {9, 8}, {256, 8}};
  for (const Case& c : cases) {
    EXPECT_EQ(dubdesk::inference_threads_for(c.reported), c.expected) << c.reported;
  }
  const int threads = dubdesk::inference_threads();
  EXPECT_GE(threads, 1);
  EXPECT_LE(threads, 8);
}

TEST(InferenceThreads, ARunTakesOnlyTheFreeProcessorsItCanUse) {
  struct Case {
    int bound, online, running, useful;
    int expected;
  };
  const std::vector<Case> cases = {
      {8, 8, 1, 8, 8},    // an idle machine: the caller alone runs
      {8, 8, 3, 8, 6},    // two other threads running
      {8, 8, 9, 8, 1},    // one busy loop per core: one thread, never none
      {8, 8, 40, 8, 1},   // far more work than processors
      {4, 8, 1, 8, 4},    // the bound holds on an idle machine
      {8, 8, 1, 1, 1},    // small graphs keep to one thread
      {8, 8, 5, 2, 2},    // what the work uses, within what is free
      {8, 0, 3, 8, 8},    // the machine's counts unknown: the bound alone
      {8, 8, 0, 8, 8},
      {2, 16, 6, 8, 2},   // fewer processors allowed than free
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dubdesk::run_threads_for(c.bound, c.online, c.running, c.useful), c.expected)
        << c.bound << " " << c.online << " " << c.running << " " << c.useful;
  }
  for (int useful : {dubdesk::kThreadsForSmallGraphs, dubdesk::kThreadsForLargeGraphs}) {
    const int threads = dubdesk::run_threads(useful);
    EXPECT_GE(threads, 1);
    EXPECT_LE(threads, std::min(useful, dubdesk::inference_threads()));
  }
}

}  // namespace

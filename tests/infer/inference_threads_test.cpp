// The worker's thread count: the processor count, at most 8, and 4 when it is unknown.
#include <vector>

#include <gtest/gtest.h>

#include "infer/inference_threads.hpp"

namespace {

TEST(InferenceThreads, FollowTheProcessorCount) {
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

}  // namespace

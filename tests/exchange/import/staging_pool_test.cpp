// The pool that stages takes beside the reading: outcomes in the order added whatever
// order the work ends in, the audio in flight held to one largest take's bytes, and a
// failure seen by the reader.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include "exchange/import/staging_pool.hpp"

namespace dubdesk::exchange_test {
namespace {

Result<StagedTake> staged(std::string line) {
  return StagedTake(TakeMeta{}, std::filesystem::path(), std::move(line), 0, false);
}

TEST(StagingPool, OutcomesComeInTheOrderAddedWhateverOrderTheWorkEnds) {
  std::promise<void> second_done;
  auto second = second_done.get_future().share();
  StagingPool pool(2);
  pool.add([second] {
    second.wait();  // ends after the second
    return staged("L1");
  }, 10);
  pool.add([&second_done] {
    second_done.set_value();
    return Result<StagedTake>(Unexpected(error_new(ErrorCode::TakeTooBig)));
  }, 10);
  pool.add([] { return staged("L3"); }, 10);
  auto outcomes = pool.finish();
  ASSERT_EQ(outcomes.size(), 3u);
  ASSERT_TRUE(outcomes[0]);
  EXPECT_EQ(outcomes[0]->line, "L1");
  ASSERT_FALSE(outcomes[1]);
  EXPECT_EQ(error_text(outcomes[1].error()), "take.tooBig");
  ASSERT_TRUE(outcomes[2]);
  EXPECT_EQ(outcomes[2]->line, "L3");
  EXPECT_TRUE(pool.failed());
}

// Whether adding a take of `next` bytes waits while takes of `held` bytes are staged.
bool add_waits(const std::vector<std::size_t>& held, std::size_t next) {
  std::promise<void> release;
  auto gate = release.get_future().share();
  StagingPool pool(4);
  for (const std::size_t size : held) {
    pool.add([gate] {
      gate.wait();
      return staged("L1");
    }, size);
  }
  auto added = std::async(std::launch::async, [&] { pool.add([] { return staged("L2"); }, next); });
  // A wait the add ends long before when it does not wait for room.
  const bool waited = added.wait_for(std::chrono::seconds(2)) == std::future_status::timeout;
  release.set_value();
  added.get();
  EXPECT_EQ(pool.finish().size(), held.size() + 1);
  return waited;
}

TEST(StagingPool, TheAudioInFlightStaysWithinOneLargestTake) {
  const std::size_t mib = 1 << 20;
  struct Case {
    const char* name;
    std::vector<std::size_t> held;
    std::size_t next;
    bool waits;
  };
  const Case cases[] = {
      {"a second take of 50 MiB goes beside the first", {50 * mib}, 50 * mib, false},
      {"a third waits", {50 * mib, 50 * mib}, 50 * mib, true},
      {"a take past the bound waits until it is alone", {mib}, 200 * mib, true},
      {"and goes when it is", {}, 200 * mib, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(add_waits(c.held, c.next), c.waits);
  }
}

}  // namespace
}  // namespace dubdesk::exchange_test

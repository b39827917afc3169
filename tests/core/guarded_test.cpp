// A lock whose holder failed stays poisoned for every later checked access.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/guarded.hpp"

namespace dubdesk {
namespace {

// The one error that the checked accesses below must report once a holder has failed.
const AppError kPoisoned = error_internal("poisoned lock");

// The guard lives inside the try block, so unwinding destroys it while the exception is still in
// flight. That is what marks the lock as poisoned, and it has happened by the time the handler
// runs.
void fail_while_holding(Guarded<std::string>& guarded) {
  try {
    auto value = guarded.lock();
    **value = "half";
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
}

TEST(Guarded, AFailedExclusiveHolderPoisonsTheLock) {
  Guarded<std::string> guarded("whole");
  // The guard is a temporary and lets go at the end of the statement; a named one would still hold
  // the lock when the next call asks for it.
  ASSERT_TRUE(guarded.lock());
  fail_while_holding(guarded);
  EXPECT_TRUE(guarded.poisoned());
  EXPECT_EQ(guarded.lock().error(), kPoisoned);
  EXPECT_EQ(guarded.read().error(), kPoisoned);
  EXPECT_FALSE(guarded.try_lock());
  EXPECT_EQ(guarded.try_read().error(), kPoisoned);
  EXPECT_EQ(guarded.try_write().error(), kPoisoned);
  // Poisoning does not roll the value back, so the half-finished write is what this access
  // returns.
  EXPECT_EQ(*guarded.read_ignoring_poison(), "half");
}

TEST(Guarded, ReadersAndCleanHoldersLeaveItUsable) {
  Guarded<std::string> guarded("a");
  try {
    // The exception passes through a shared holder, which could not have changed the value, so the
    // lock must stay usable.
    auto value = guarded.read();
    throw std::runtime_error("reader failed");
  } catch (const std::runtime_error&) {
  }
  {
    auto value = guarded.lock();
    ASSERT_TRUE(value);
    **value = "b";
  }
  // An exception caught inside the holder's scope is no failure of the holder.
  {
    auto value = guarded.lock();
    try {
      throw std::runtime_error("handled");
    } catch (const std::runtime_error&) {
    }
  }
  EXPECT_FALSE(guarded.poisoned());
  EXPECT_EQ(**guarded.read(), "b");
}

TEST(Guarded, TryLockGivesUpWhileAnotherHolds) {
  Guarded<int> guarded(1);
  auto held = guarded.lock();
  // Starts as the opposite of the expected result, so the check fails if the thread never stores
  // its answer.
  bool got = true;
  std::thread other([&] { got = guarded.try_lock().has_value(); });
  other.join();
  EXPECT_FALSE(got);
}

TEST(Guarded, TryReadSharesWithReadersAndGivesWayToAWriter) {
  Guarded<int> guarded(7);
  {
    auto reader = guarded.read();
    std::optional<int> seen;
    std::thread other([&] {
      auto shared = guarded.try_read();
      // The three stars unwrap the result, then the optional guard, then the guarded value.
      if (shared && *shared) seen = ***shared;
    });
    other.join();
    EXPECT_EQ(seen, 7);
  }
  auto writer = guarded.lock();
  // Two flags keep two outcomes apart: a busy lock is a successful answer without a guard, while a
  // poisoned lock would be an error.
  bool answered = false;
  bool got = true;
  std::thread other([&] {
    auto shared = guarded.try_read();
    answered = shared.has_value();
    got = answered && shared->has_value();
  });
  other.join();
  EXPECT_TRUE(answered);
  EXPECT_FALSE(got);
}

// A writer that must not wait: refused while a reader or a writer holds the lock, without
// waiting for either, and served once the lock is free.
TEST(Guarded, TryWriteGivesUpWhileAReaderOrAWriterHolds) {
  Guarded<int> guarded(3);
  // Gives false for a busy lock, true for one that was taken and nothing for an error, so an error
  // cannot pass for a refusal. The guard ends inside the thread, leaving the lock free for the
  // next attempt.
  const auto attempt = [&guarded] {
    std::optional<bool> got;
    std::thread other([&] {
      auto exclusive = guarded.try_write();
      if (exclusive) got = exclusive->has_value();
    });
    other.join();
    return got;
  };
  {
    auto reader = guarded.read();
    EXPECT_EQ(attempt(), false);
  }
  {
    auto writer = guarded.lock();
    EXPECT_EQ(attempt(), false);
  }
  EXPECT_EQ(attempt(), true);
}

}  // namespace
}  // namespace dubdesk

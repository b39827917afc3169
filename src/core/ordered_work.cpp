/*
 * Runs numbered tasks on a fixed set of threads that share a counter, a result slot per task and
 * the first failure, guarded by one mutex. Each worker takes the next index, runs the task
 * unlocked and stores the outcome; wait blocks on the shared condition until its answer is
 * settled.
 */
#include "core/ordered_work.hpp"

#include <algorithm>
#include <utility>

namespace dubdesk {

OrderedWork::OrderedWork(std::size_t count, std::size_t workers, Task task)
    : task_(std::move(task)), outcomes_(count) {
  const std::size_t threads = std::clamp<std::size_t>(workers, 1, std::max<std::size_t>(count, 1));
  workers_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { serve(); });
}

OrderedWork::~OrderedWork() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  workers_.clear();  // joins
}

Status OrderedWork::wait(std::size_t index) {
  std::unique_lock lock(mutex_);
  ended_.wait(lock, [&] {
    // With task 3 failed and next_ at 5, wait(4) still waits for task 4's own outcome, while
    // wait(5) answers with task 3's failure.
    return outcomes_[index].has_value() || (failed_ && *failed_ < index && next_ <= index);
  });
  if (outcomes_[index]) return *outcomes_[index];
  return *outcomes_[*failed_];
}

void OrderedWork::serve() {
  std::unique_lock lock(mutex_);
  while (!stopping_ && next_ < outcomes_.size() && !failed_) {
    const std::size_t index = next_++;
    lock.unlock();
    Status outcome = task_(index);
    lock.lock();
    // Tasks 2 and 3 may run together and 3 fail first; a later failure of 2 then moves failed_
    // down to 2.
    if (!outcome && (!failed_ || index < *failed_)) failed_ = index;
    outcomes_[index] = std::move(outcome);
    ended_.notify_all();
  }
  // Waiters on tasks that will never start learn it here.
  ended_.notify_all();
}

Status run_ordered(std::size_t count, std::size_t workers, const OrderedWork::Task& task) {
  OrderedWork work(count, workers, task);
  for (std::size_t i = 0; i < count; ++i) {
    if (auto done = work.wait(i); !done) return done;
  }
  return {};
}

}  // namespace dubdesk

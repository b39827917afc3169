/*
 * Runs the staging of takes on worker threads while bounding the audio held in memory. The caller
 * adds work, which may block, and then collects the outcomes with finish; the workers take from
 * the front of the queue. One mutex guards the shared state, and one condition variable serves the
 * caller and the workers alike, which is why notify_all is used.
 */
#include "exchange/import/staging_pool.hpp"

#include <algorithm>
#include <utility>

#include "core/processors.hpp"
#include "takes/store_take.hpp"

namespace dubdesk {

StagingPool::StagingPool(std::size_t workers) {
  const std::size_t count = std::max<std::size_t>(1, workers);
  workers_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) workers_.emplace_back([this] { serve(); });
}

StagingPool::~StagingPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  changed_.notify_all();
  workers_.clear();  // joins
}

void StagingPool::add(Work work, std::size_t bytes) {
  {
    std::unique_lock lock(mutex_);
    // With 100 MiB held, a take of 20 MiB enters at once and one of 40 MiB waits. Without the
    // first condition a take above the limit would wait forever.
    changed_.wait(lock, [&] { return held_ == 0 || held_ + bytes <= kLargestTakeWav; });
    held_ += bytes;
    // The index reserves the take's slot in done_, so outcomes keep the order of adding whichever
    // worker ends first.
    queue_.push_back(Queued{done_.size(), std::move(work), bytes});
    done_.emplace_back();
  }
  changed_.notify_all();
}

bool StagingPool::failed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

std::vector<Result<StagedTake>> StagingPool::finish() {
  std::unique_lock lock(mutex_);
  // An empty queue is not enough: a take already picked up has no outcome in its slot until
  // running_ falls.
  changed_.wait(lock, [&] { return queue_.empty() && running_ == 0; });
  std::vector<Result<StagedTake>> out;
  out.reserve(done_.size());
  for (auto& outcome : done_) out.push_back(std::move(*outcome));
  done_.clear();
  return out;
}

void StagingPool::serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    Queued next = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    auto outcome = next.work();
    next.work = nullptr;  // the take's audio goes before its room is given back
    lock.lock();
    failed_ = failed_ || !outcome;
    done_[next.index] = std::move(outcome);
    held_ -= next.bytes;
    --running_;
    changed_.notify_all();
  }
}

std::size_t staging_workers() {
  const int processors = processors_available();
  return processors > 0 ? static_cast<std::size_t>(processors) : 4;
}

}  // namespace dubdesk

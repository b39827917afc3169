#include "app/blocking_pool.hpp"

#include <utility>

namespace dubdesk {

BlockingPool::BlockingPool(std::chrono::milliseconds keep_alive) : keep_alive_(keep_alive) {}

BlockingPool::~BlockingPool() {
  std::list<Worker> workers;
  std::deque<std::function<void()>> dropped;  // destroyed outside the lock
  {
    std::lock_guard lock(mutex_);
    dropped.swap(jobs_);
    workers.swap(workers_);
    for (auto& worker : workers) worker.thread.request_stop();
  }
  wake_.notify_all();
  // The jthreads join as the list goes.
}

void BlockingPool::submit(std::function<void()> job) {
  std::unique_lock lock(mutex_);
  // Workers that ended on their own are joined here (they are past their last use of it).
  workers_.remove_if([](const Worker& worker) { return worker.finished; });
  jobs_.push_back(std::move(job));
  if (jobs_.size() <= idle_) {
    lock.unlock();
    wake_.notify_one();
    return;
  }
  Worker& worker = workers_.emplace_back();
  worker.thread = std::jthread([this, self = &worker](std::stop_token stop) { run(stop, self); });
}

void BlockingPool::run(std::stop_token stop, Worker* self) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    if (jobs_.empty()) {
      ++idle_;
      const bool woken = wake_.wait_for(lock, stop, keep_alive_, [&] { return !jobs_.empty(); });
      --idle_;
      if (!woken) break;  // idle too long, or stopping
    }
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // its captures go before the next wait
    lock.lock();
  }
  self->finished = true;
}

SerialQueue::SerialQueue() : thread_([this](std::stop_token stop) { run(stop); }) {}

SerialQueue::~SerialQueue() {
  thread_.request_stop();
  std::deque<std::function<void()>> dropped;  // destroyed outside the lock
  {
    std::lock_guard lock(mutex_);
    dropped.swap(jobs_);
  }
  wake_.notify_all();
  thread_.join();
}

void SerialQueue::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void SerialQueue::run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (wake_.wait(lock, stop, [&] { return !jobs_.empty(); })) {
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
  }
}

}  // namespace dubdesk

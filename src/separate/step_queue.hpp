#pragma once
// The hand-over of the chunked run's steps from one of its threads to the next: the
// producer closes it after its last step; stop() ends every wait at once, on a way out.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace dubdesk {

template <class T>
class StepQueue {
 public:
  void push(T item) {
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return;
      items_.push_back(std::move(item));
    }
    changed_.notify_one();
  }

  // The next step; none once the queue is closed and empty, or stopped.
  std::optional<T> pop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || closed_ || !items_.empty(); });
    if (stopped_ || items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
      items_.clear();
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<T> items_;
  bool closed_ = false;
  bool stopped_ = false;
};

}  // namespace dubdesk

#pragma once
// Independent tasks 0..count-1 on worker threads, started in index order, their outcomes
// read in that order. Once a task fails no later one starts, so the first failure in order
// is the one a run of the tasks one after another would have met.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/error.hpp"

namespace dubdesk {

class OrderedWork {
 public:
  using Task = std::function<Status(std::size_t index)>;

  // `workers` threads (at least one, at most `count`) start at once.
  OrderedWork(std::size_t count, std::size_t workers, Task task);
  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;
  // No further task starts; those running end first.
  ~OrderedWork();

  // Waits for task `index` to end. A task after a failed one never starts: it answers the
  // failure of the first task that failed.
  Status wait(std::size_t index);

 private:
  void serve();

  const Task task_;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::vector<std::optional<Status>> outcomes_;
  std::size_t next_ = 0;                // the next index to start
  std::optional<std::size_t> failed_;  // the first index that failed
  bool stopping_ = false;
  std::vector<std::jthread> workers_;
};

// Runs every task with the workers and answers the first failure in index order.
Status run_ordered(std::size_t count, std::size_t workers, const OrderedWork::Task& task);

}  // namespace dubdesk

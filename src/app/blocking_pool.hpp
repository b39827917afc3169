#pragma once
// A pool of worker threads that grows whenever every worker is busy, so each job starts at
// once however long the others run. A worker left idle for the keep-alive time ends.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace dubdesk {

class BlockingPool {
 public:
  explicit BlockingPool(std::chrono::milliseconds keep_alive = std::chrono::seconds(10));
  // Stops the workers after their current jobs; jobs not started yet are dropped.
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  void submit(std::function<void()> job);

 private:
  struct Worker {
    std::jthread thread;
    bool finished = false;
  };
  void run(std::stop_token stop, Worker* self);

  const std::chrono::milliseconds keep_alive_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<std::function<void()>> jobs_;
  std::size_t idle_ = 0;
  std::list<Worker> workers_;
};

// Runs jobs one after another, in the order they were posted, on one thread of its own.
class SerialQueue {
 public:
  SerialQueue();
  // Finishes the job in progress; jobs not started yet are dropped.
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void post(std::function<void()> job);

 private:
  void run(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<std::function<void()>> jobs_;
  std::jthread thread_;  // last, so it starts after the members it uses
};

}  // namespace dubdesk

#pragma once
// Staging beside reading: while the caller reads the next take out of its source, worker
// threads run stage_take on the takes read before it (checks, figures, digest, the write
// and its flush: each take as durable as when staged alone). The audio queued or being
// staged stays within one largest take's bytes, a larger take waiting until it is the only
// one, so small takes go side by side and large ones one at a time.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/error.hpp"
#include "exchange/import/staged_take.hpp"

namespace dubdesk {

class StagingPool {
 public:
  using Work = std::function<Result<StagedTake>()>;

  // `workers` threads, at least one.
  explicit StagingPool(std::size_t workers);
  StagingPool(const StagingPool&) = delete;
  StagingPool& operator=(const StagingPool&) = delete;
  // Work still queued is dropped; the work running ends first.
  ~StagingPool();

  // Queues the work of a take whose audio (`bytes` of it) the work holds, once those bytes
  // fit beside the takes in flight or none is in flight; blocks until then. Their room is
  // given back when the work ends.
  void add(Work work, std::size_t bytes);
  // Whether a take's work has failed so far: a caller stopping at the first failure reads
  // no further.
  bool failed() const;
  // Waits for every take queued; their outcomes in the order added.
  std::vector<Result<StagedTake>> finish();

 private:
  struct Queued {
    std::size_t index;
    Work work;
    std::size_t bytes;
  };
  void serve();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Queued> queue_;
  std::vector<std::optional<Result<StagedTake>>> done_;
  std::size_t held_ = 0;     // bytes of audio read and not yet staged
  std::size_t running_ = 0;  // takes a worker is staging
  bool failed_ = false;
  bool stopping_ = false;
  std::vector<std::jthread> workers_;
};

// Workers for a staging pool: the processors this process may run on, 4 when unknown.
std::size_t staging_workers();

}  // namespace dubdesk

#pragma once
// Cancelling long jobs. Each kind of job has one generation counter (core/job/job_kinds.hpp
// holds them by name). Starting a job adds 1 and keeps the new value as the job's ticket; a
// cancel adds 1 as well. So a cancel, and a newer job of the same kind, make every older
// ticket stale; a job that joins keeps the current value and goes stale only on a cancel.
// Jobs only ever read the counter.
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/error.hpp"

namespace dubdesk {

// The "cancelled" failure of a job whose ticket went stale.
AppError error_cancelled();

struct JobTicket {
  std::shared_ptr<const std::atomic<std::uint64_t>> counter;
  std::uint64_t generation = 0;

  bool stale() const { return counter->load() != generation; }
  // "cancelled" once the ticket is stale.
  Status check() const;
  // A failure seen after the ticket went stale is the cancel's doing (a killed tool, a
  // refused write): "cancelled" then, else the failure itself.
  AppError failure(AppError error) const;
};

class JobCounter {
 public:
  JobCounter() = default;
  JobCounter(const JobCounter&) = delete;
  JobCounter& operator=(const JobCounter&) = delete;

  // A new job's ticket: every older one is stale from now on.
  JobTicket begin() const;
  // A new job's ticket that leaves the running ones be: only a cancel makes it stale.
  JobTicket join() const { return JobTicket{value_, value_->load()}; }
  // Makes every ticket taken so far stale.
  void cancel() const;
  std::uint64_t value() const { return value_->load(); }

 private:
  const std::shared_ptr<std::atomic<std::uint64_t>> value_ =
      std::make_shared<std::atomic<std::uint64_t>>(0);
};

}  // namespace dubdesk

#pragma once
// Each kind of long job by its name, the "kind" of its "job" events, with one cancel counter
// per kind. One managed state holds them all, so a cancel command is one registration line
// and the stop at exit reaches every kind.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "core/command/command_table.hpp"
#include "core/job/job_ticket.hpp"

namespace dubdesk {

class JobKinds {
 public:
  // A new job that makes every earlier one of its kind stale (JobCounter::begin).
  JobTicket begin(std::string_view kind) const { return counter(kind).begin(); }
  // A new job beside the running ones of its kind (JobCounter::join).
  JobTicket join(std::string_view kind) const { return counter(kind).join(); }
  // Makes every job of the kind taken so far stale.
  void cancel(std::string_view kind) const { counter(kind).cancel(); }
  // At exit every running job of every kind sees its ticket is stale and stops.
  void cancel_jobs() const;

 private:
  // Made on first use; it lives as long as this.
  const JobCounter& counter(std::string_view kind) const;

  mutable std::mutex mutex_;
  mutable std::map<std::string, JobCounter, std::less<>> counters_;
};

// Registers `command` (light, no arguments, answers null) cancelling every job of `kind`.
void register_cancel(CommandTable& table, CommandName command, std::string_view kind);

}  // namespace dubdesk

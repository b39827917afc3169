#pragma once
// One long command body: its cancel ticket and its progress, which goes to every window as
// the event "job" with {"project", "kind", "stage", "done"}.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/host/emitter.hpp"
#include "core/job/job_ticket.hpp"

namespace dubdesk {

// Where a job's workers report: a stage text and the fraction of the work done.
using ProgressSink = std::function<void(std::string_view stage, double fraction)>;

// A part of the work reporting to its parent: its fraction 0..1 (held there; NaN stays NaN)
// lands in [from, to] of the parent's range (from ≤ to). Parts nest: a share of a share maps
// onto the smaller range.
ProgressSink progress_share(ProgressSink parent, double from, double to);

// 1000 × fraction truncated toward zero, saturating at the 64-bit limits; NaN gives 0.
std::int64_t job_per_mille(double fraction);

// Used from the job's own thread only.
class Job {
 public:
  Job(Emitter& emitter, std::string project, std::string kind, JobTicket ticket);

  const JobTicket& ticket() const { return ticket_; }
  // "cancelled" once the ticket is stale.
  Status check() const { return ticket_.check(); }

  // Sends the event on every call; "done" is null when the fraction is not finite. A
  // failure to send is dropped.
  void send(std::string_view stage, double fraction);
  // Sends only when the stage or the per-mille value differs from the last one reported.
  void report(std::string_view stage, double fraction);
  // report as a plain callback; the job must outlive it.
  ProgressSink reporter();

 private:
  Emitter& emitter_;
  const std::string project_;
  const std::string kind_;
  const JobTicket ticket_;
  std::string last_stage_;
  std::int64_t last_per_mille_ = -1;
};

}  // namespace dubdesk

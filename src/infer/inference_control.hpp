#pragma once
// What every inference run is handed, whatever its runtime: a check whether it should stop,
// asked between its steps, and where its progress goes.
#include <functional>

#include "core/error.hpp"
#include "core/job/job.hpp"
#include "core/job/job_ticket.hpp"

namespace dubdesk {

struct InferenceControl {
  std::function<bool()> aborted = [] { return false; };
  ProgressSink progress = [](std::string_view, double) {};

  // "cancelled" once `aborted` says so.
  Status check() const;
};

// A job's control: stale ticket, stop; progress to the job's sink.
InferenceControl job_control(JobTicket ticket, ProgressSink progress);

}  // namespace dubdesk

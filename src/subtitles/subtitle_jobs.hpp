#pragma once
// The managed state of subtitle extraction: one cancel counter for the runs of every
// project, so a new extraction, or extract_subtitles_cancel, stops a running one.
#include "core/job/job_ticket.hpp"

namespace dubdesk {

struct SubtitleJobs {
  JobCounter generation;

  // At exit every running job sees its ticket is stale and stops.
  void cancel_jobs() const { generation.cancel(); }
};

}  // namespace dubdesk

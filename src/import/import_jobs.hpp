#pragma once
// The managed state of the import jobs: film imports and track measurements share one
// cancel counter, so starting either stops a running one of the two, and import_cancel
// stops both.
#include "core/job/job_ticket.hpp"

namespace dubdesk {

struct ImportJobs {
  JobCounter generation;

  // At exit every running job sees its ticket is stale and stops.
  void cancel_jobs() const { generation.cancel(); }
};

}  // namespace dubdesk

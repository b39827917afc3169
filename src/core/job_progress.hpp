#pragma once
// Progress of long command bodies: the event "job" to every window, and a reporter that
// sends only when something the page shows has changed.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/command/app_handle.hpp"

namespace dubdesk {

// Sends "job" with {"project", "kind", "stage", "done"}; "done" is null when the fraction is
// not finite. A failure to send is dropped.
void emit_job(AppHandle& app, std::string_view project, std::string_view kind,
              std::string_view stage, double fraction);

// 1000 × fraction truncated toward zero, saturating at the 64-bit limits; NaN gives 0.
std::int64_t job_per_mille(double fraction);

// The reporter of one job, used from the job's thread only. Call it with a stage text and a
// fraction; it sends when the stage or the per-mille value differs from the last one sent.
class JobProgress {
 public:
  // project and kind are borrowed and must outlive the reporter.
  JobProgress(AppHandle& app, std::string_view project, std::string_view kind)
      : app_(app), project_(project), kind_(kind) {}

  void operator()(std::string_view stage, double fraction);

 private:
  friend void job_progress_step(JobProgress& progress, std::string_view stage, double fraction);
  AppHandle& app_;
  std::string_view project_;
  std::string_view kind_;
  std::string last_stage_;
  std::int64_t last_per_mille_ = -1;
};

void job_progress_step(JobProgress& progress, std::string_view stage, double fraction);

}  // namespace dubdesk

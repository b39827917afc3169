/*
 * Sends a job's progress to the windows through the application handle. Calling a JobProgress runs
 * job_progress_step, which compares the step with the last one kept in the object and passes only
 * changes to emit_job.
 */
#include "core/job_progress.hpp"

#include <cmath>
#include <limits>

namespace dubdesk {

void emit_job(AppHandle& app, std::string_view project, std::string_view kind,
              std::string_view stage, double fraction) {
  Json payload = Json::object();
  payload["project"] = std::string(project);
  payload["kind"] = std::string(kind);
  payload["stage"] = std::string(stage);
  // JSON has no number for NaN or infinity, so null takes their place.
  payload["done"] = std::isfinite(fraction) ? Json(fraction) : Json(nullptr);
  app.emitter.emit_all("job", payload);
}

std::int64_t job_per_mille(double fraction) {
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  const double scaled = fraction * 1000.0;
  if (std::isnan(scaled)) return 0;
  // 2^63 is exact as a double but one more than the largest 64-bit value, hence >= here.
  if (scaled >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (scaled <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(scaled);
}

void JobProgress::operator()(std::string_view stage, double fraction) {
  job_progress_step(*this, stage, fraction);
}

void job_progress_step(JobProgress& progress, std::string_view stage, double fraction) {
  const std::int64_t per_mille = job_per_mille(fraction);
  // Moving from 0.5001 to 0.5008 stays at 500 and sends nothing; 0.501 or a new stage text does.
  if (per_mille == progress.last_per_mille_ && stage == progress.last_stage_) return;
  progress.last_stage_ = std::string(stage);
  progress.last_per_mille_ = per_mille;
  emit_job(progress.app_, progress.project_, progress.kind_, stage, fraction);
}

}  // namespace dubdesk

/*
 * Turns a job's progress calls into "job" events. Workers call the sink from reporter, perhaps
 * through progress_share, which maps their fraction onto a part of the range; report then drops
 * repeats and send builds the payload.
 */
#include "core/job/job.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace dubdesk {

// The limits are tested before the cast, which is undefined for NaN or a value outside the 64-bit
// range.
std::int64_t job_per_mille(double fraction) {
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  const double scaled = fraction * 1000.0;
  if (std::isnan(scaled)) return 0;
  if (scaled >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (scaled <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(scaled);
}

ProgressSink progress_share(ProgressSink parent, double from, double to) {
  // Half of a share from 0.2 to 0.6 reaches the parent as 0.2 + 0.5 × 0.4 = 0.4.
  return [parent = std::move(parent), from, to](std::string_view stage, double fraction) {
    parent(stage, from + std::clamp(fraction, 0.0, 1.0) * (to - from));
  };
}

Job::Job(Emitter& emitter, std::string project, std::string kind, JobTicket ticket)
    : emitter_(emitter),
      project_(std::move(project)),
      kind_(std::move(kind)),
      ticket_(std::move(ticket)) {}

void Job::send(std::string_view stage, double fraction) {
  Json payload = Json::object();
  payload["project"] = project_;
  payload["kind"] = kind_;
  payload["stage"] = std::string(stage);
  payload["done"] = std::isfinite(fraction) ? Json(fraction) : Json(nullptr);
  emitter_.emit_all("job", payload);
}

void Job::report(std::string_view stage, double fraction) {
  const std::int64_t per_mille = job_per_mille(fraction);
  // 0.1231 and 0.1239 both give 123, so the second is dropped unless the stage changed.
  if (per_mille == last_per_mille_ && stage == last_stage_) return;
  last_stage_ = std::string(stage);
  last_per_mille_ = per_mille;
  send(stage, fraction);
}

ProgressSink Job::reporter() {
  return [this](std::string_view stage, double fraction) { report(stage, fraction); };
}

}  // namespace dubdesk

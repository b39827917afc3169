/*
 * Links inference runs to jobs: a stale ticket makes the control's `aborted` true, and check()
 * turns that into the cancelled error.
 */
#include "infer/inference_control.hpp"

#include <utility>

namespace dubdesk {

Status InferenceControl::check() const {
  if (aborted()) return Unexpected(error_cancelled());
  return {};
}

InferenceControl job_control(JobTicket ticket, ProgressSink progress) {
  return {[ticket = std::move(ticket)] { return ticket.stale(); }, std::move(progress)};
}

}  // namespace dubdesk

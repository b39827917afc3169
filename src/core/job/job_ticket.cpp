/*
 * Issues job tickets and turns stale ones into the "cancelled" error by comparing numbers on a
 * shared atomic counter.
 */
#include "core/job/job_ticket.hpp"

#include <utility>

namespace dubdesk {

AppError error_cancelled() { return error_new(ErrorCode::Cancelled); }

Status JobTicket::check() const {
  if (stale()) return Unexpected(error_cancelled());
  return {};
}

AppError JobTicket::failure(AppError error) const { return stale() ? error_cancelled() : std::move(error); }

// fetch_add returns the old value: a counter at 4 gives ticket 5, unique even among simultaneous
// begins.
JobTicket JobCounter::begin() const { return JobTicket{value_, value_->fetch_add(1) + 1}; }

void JobCounter::cancel() const { value_->fetch_add(1); }

}  // namespace dubdesk

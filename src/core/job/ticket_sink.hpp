#pragma once
// A sink that refuses every write once its job's ticket is stale, so a render that streams
// into a file stops at its next block when the job is cancelled.
#include <cstdint>
#include <span>
#include <system_error>

#include "core/job/job_ticket.hpp"
#include "core/process/pipe_writer.hpp"

namespace dubdesk {

class TicketSink : public ByteSink {
 public:
  TicketSink(ByteSink& inner, const JobTicket& ticket) : inner_(inner), ticket_(ticket) {}
  tl::expected<void, std::error_code> write_all(std::span<const std::uint8_t> bytes) override {
    if (ticket_.stale()) return tl::unexpected(std::make_error_code(std::errc::operation_canceled));
    return inner_.write_all(bytes);
  }

 private:
  ByteSink& inner_;
  const JobTicket& ticket_;
};

}  // namespace dubdesk

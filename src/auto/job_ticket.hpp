#pragma once
// A job's cancel ticket: the shared generation counter of its kind of job and the value the
// counter held when the job began. Starting another job or a cancel command increments the
// counter, which makes every older ticket stale; jobs only ever read it.
#include <atomic>
#include <cstdint>
#include <memory>

namespace dubdesk {

struct JobTicket {
  std::shared_ptr<const std::atomic<std::uint64_t>> counter;
  std::uint64_t generation = 0;

  bool stale() const { return counter->load() != generation; }
};

}  // namespace dubdesk

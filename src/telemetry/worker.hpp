#pragma once
// The telemetry worker: keeps the usage session alive, sends the queued requests of the
// outbox with back-off and uploads the usage events in batches.
#include <cstdint>
#include <thread>

#include "telemetry/telemetry.hpp"

namespace dubdesk {

// Seconds to wait after a failed attempt that followed `tries` failures: 60, 120, 240, …,
// at most 6 hours.
std::int64_t backoff_seconds(std::uint32_t tries);

// One pass of the worker. Nothing happens when telemetry is empty.
void telemetry_pass(const Telemetry& telemetry);

// The worker thread, a managed state so that the ordered stop at exit ends it: it sleeps
// 20 s, then makes one pass every 300 s.
class TelemetryWorker {
 public:
  explicit TelemetryWorker(Telemetry telemetry);
  void stop();

 private:
  std::jthread thread_;
};

}  // namespace dubdesk

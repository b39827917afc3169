#pragma once
// The shared telemetry object: consent and queued events (the content of
// "telemetry.json"), the outbox folder, the session log and the clock of every time stamp.
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/guarded.hpp"
#include "telemetry/telemetry_state.hpp"

namespace dubdesk {

using TelemetryClock = std::function<std::int64_t()>;  // Unix seconds

struct TelemetryCore {
  TelemetryCore(std::filesystem::path state_file, std::filesystem::path outbox,
                TelemetryClock clock, TelemetryState state)
      : state_file(std::move(state_file)),
        outbox(std::move(outbox)),
        clock(std::move(clock)),
        state(std::move(state)) {}

  const std::filesystem::path state_file;  // "telemetry.json"
  const std::filesystem::path outbox;      // queued requests, one file each
  const TelemetryClock clock;
  Guarded<TelemetryState> state;
  // Raised whenever the usage consent is withdrawn, so that a batch of events taken for
  // sending before that is not removed from the emptied list afterwards.
  std::atomic<std::uint64_t> events_epoch{0};
  Guarded<std::deque<std::string>> session_log;  // oldest first
};

// The managed telemetry state; empty in a build without a service address.
struct Telemetry {
  std::shared_ptr<TelemetryCore> core;
};

struct Prefs {
  bool enabled = false;
  bool asked = false;
  bool errors = false;
  bool usage = false;
};

// The consent flags; all false when telemetry is empty. Read also from a poisoned lock.
Prefs current_prefs(const Telemetry& telemetry);
Json prefs_json(const Prefs& prefs);

// Writes `next` to the state file; only when that succeeded it replaces `live`.
Status save_telemetry(const std::filesystem::path& state_file, TelemetryState& live,
                      TelemetryState next);

// The service's base address built into the program, trimmed; blank means no telemetry.
std::string service_base_url();

// Whole seconds since 1970 from the system clock; 0 before 1970.
std::int64_t system_clock();

// Loads "telemetry.json" of the data folder (a missing or unreadable file gives a fresh
// state) and starts the session log. Empty without a base address.
Telemetry open_telemetry(std::optional<std::string_view> base_url,
                         const std::filesystem::path& data_folder);

}  // namespace dubdesk

#pragma once
// The record of "telemetry.json": consent, install identity, queued usage events and the
// usage session in progress.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"

namespace dubdesk {

struct Event {
  std::string name;
  std::int64_t at = 0;         // Unix seconds
  std::optional<Json> props;  // left out of the file when none
};

struct TelemetrySession {
  std::int64_t start = 0;
  std::int64_t last = 0;
};

struct TelemetryState {
  std::string install;
  bool asked = false;
  bool errors = false;
  bool usage = false;
  std::vector<std::string> funnel;
  std::vector<Event> pending;
  std::int64_t day = 0;
  std::vector<std::string> today;
  std::optional<TelemetrySession> session;
  std::int64_t events_after = 0;
  std::uint32_t events_tries = 0;
  std::int64_t events_sent = 0;
};

// Appends the event, keeping the newest 1000.
void record_event(TelemetryState& state, Event event);

// With the usage consent, records the "session" event of a session that lasted `seconds`
// and ended `at`: whole minutes, 0 to 1440.
void end_session(TelemetryState& state, std::int64_t at, std::int64_t seconds);

// A JSON integer that fits a signed 64-bit number; none for anything else.
std::optional<std::int64_t> telemetry_int64(const Json& value);

// The twelve members in file order.
Json telemetry_state_to_json(const TelemetryState& state);
// Missing members take their defaults and unknown ones are ignored; none when a member has
// the wrong type, or an event or the session lacks one of its members.
std::optional<TelemetryState> telemetry_state_from_json(const Json& value);

}  // namespace dubdesk

/*
 * Converts the telemetry record to and from JSON and keeps its event list in bounds. Reading goes
 * through the read_member overloads, chosen by the type of the target: an absent key keeps the
 * default, a wrong type fails the whole record. end_session and record_event change only the state
 * passed in; saving and locking are left to the caller.
 */
#include "telemetry/telemetry_state.hpp"

#include <algorithm>
#include <limits>

namespace dubdesk {
namespace {

Json event_json(const Event& event) {
  Json out = Json::object();
  out["name"] = event.name;
  out["at"] = event.at;
  if (event.props) out["props"] = *event.props;
  return out;
}

// Each reader leaves its target unchanged and answers true when the key is absent.
bool read_member(const Json& object, const char* key, bool& out) {
  auto it = object.find(key);
  if (it == object.end()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

bool read_member(const Json& object, const char* key, std::int64_t& out) {
  auto it = object.find(key);
  if (it == object.end()) return true;
  auto number = telemetry_int64(*it);
  if (!number) return false;
  out = *number;
  return true;
}

bool read_member(const Json& object, const char* key, std::uint32_t& out) {
  // Starts from the present value, so an absent key passes the range check and writes back what
  // was there.
  std::int64_t wide = out;
  if (!read_member(object, key, wide)) return false;
  // The cast would wrap, turning 4294967296 into 0, so the range is checked before it.
  if (wide < 0 || wide > std::numeric_limits<std::uint32_t>::max()) return false;
  out = static_cast<std::uint32_t>(wide);
  return true;
}

bool read_member(const Json& object, const char* key, std::string& out) {
  auto it = object.find(key);
  if (it == object.end()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool read_member(const Json& object, const char* key, std::vector<std::string>& out) {
  auto it = object.find(key);
  if (it == object.end()) return true;
  if (!it->is_array()) return false;
  // Filled apart from `out`, so a bad item halfway leaves the target as it was.
  std::vector<std::string> texts;
  for (const auto& item : *it) {
    if (!item.is_string()) return false;
    texts.push_back(item.get<std::string>());
  }
  out = std::move(texts);
  return true;
}

bool read_required(const Json& object, const char* key, std::int64_t& out) {
  // read_member alone would answer true for an absent key, leaving a time stamp of 0.
  return object.contains(key) && read_member(object, key, out);
}

bool read_member(const Json& object, const char* key, std::vector<Event>& out) {
  auto it = object.find(key);
  if (it == object.end()) return true;
  if (!it->is_array()) return false;
  std::vector<Event> events;
  for (const auto& item : *it) {
    Event event;
    // The name has its own contains check, as read_required takes only 64-bit integers.
    if (!item.is_object() || !item.contains("name") || !read_member(item, "name", event.name) ||
        !read_required(item, "at", event.at)) {
      return false;
    }
    auto props = item.find("props");
    // null and an absent key both mean no props; a value of another type is taken as it stands.
    if (props != item.end() && !props->is_null()) event.props = *props;
    events.push_back(std::move(event));
  }
  out = std::move(events);
  return true;
}

bool read_member(const Json& object, const char* key, std::optional<TelemetrySession>& out) {
  auto it = object.find(key);
  // telemetry_state_to_json writes null for no session, so null is read like an absent key.
  if (it == object.end() || it->is_null()) return true;
  TelemetrySession session;
  if (!it->is_object() || !read_required(*it, "start", session.start) ||
      !read_required(*it, "last", session.last)) {
    return false;
  }
  out = session;
  return true;
}

}  // namespace

void record_event(TelemetryState& state, Event event) {
  constexpr std::size_t kMaxPending = 1000;
  state.pending.push_back(std::move(event));
  // Removes the whole excess from the front, so a longer list read from the file also shrinks to
  // 1000 at the next event.
  if (state.pending.size() > kMaxPending) {
    state.pending.erase(state.pending.begin(),
                        state.pending.begin() +
                            static_cast<std::ptrdiff_t>(state.pending.size() - kMaxPending));
  }
}

void end_session(TelemetryState& state, std::int64_t at, std::int64_t seconds) {
  // `usage` alone is not enough: `asked` must be set as well.
  if (!state.asked || !state.usage) return;
  // Rounded down and held in range: 119 seconds give 1, a negative span, as after a clock set
  // back, gives 0, and 100000 seconds give 1666, cut to 1440.
  const std::int64_t minutes = std::clamp<std::int64_t>(seconds / 60, 0, 1440);
  Json props = Json::object();
  props["minutes"] = minutes;
  record_event(state, Event{"session", at, std::move(props)});
}

std::optional<std::int64_t> telemetry_int64(const Json& value) {
  // Unsigned values come first: one above the signed maximum has to be refused before the cast,
  // which would turn it negative.
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() >
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

Json telemetry_state_to_json(const TelemetryState& state) {
  Json pending = Json::array();
  for (const auto& event : state.pending) pending.push_back(event_json(event));
  Json out = Json::object();
  out["install"] = state.install;
  out["asked"] = state.asked;
  out["errors"] = state.errors;
  out["usage"] = state.usage;
  out["funnel"] = state.funnel;
  out["pending"] = std::move(pending);
  out["day"] = state.day;
  out["today"] = state.today;
  if (state.session) {
    Json session = Json::object();
    session["start"] = state.session->start;
    session["last"] = state.session->last;
    out["session"] = std::move(session);
  } else {
    out["session"] = nullptr;
  }
  out["events_after"] = state.events_after;
  out["events_tries"] = state.events_tries;
  out["events_sent"] = state.events_sent;
  return out;
}

std::optional<TelemetryState> telemetry_state_from_json(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  TelemetryState state;
  // The chain stops at the first member that cannot be read; the half-filled local state is then
  // dropped, so the caller gets a full record or none.
  const bool read = read_member(value, "install", state.install) &&
                    read_member(value, "asked", state.asked) &&
                    read_member(value, "errors", state.errors) &&
                    read_member(value, "usage", state.usage) &&
                    read_member(value, "funnel", state.funnel) &&
                    read_member(value, "pending", state.pending) &&
                    read_member(value, "day", state.day) &&
                    read_member(value, "today", state.today) &&
                    read_member(value, "session", state.session) &&
                    read_member(value, "events_after", state.events_after) &&
                    read_member(value, "events_tries", state.events_tries) &&
                    read_member(value, "events_sent", state.events_sent);
  if (!read) return std::nullopt;
  return state;
}

}  // namespace dubdesk

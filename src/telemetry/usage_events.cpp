/*
 * Checks a usage event against a fixed list and records it at most once, per day or for good, and
 * closes the session in progress. Both functions lock the state, change a copy and pass it to
 * save_telemetry, so a failed write leaves the live state as it was. The lock is held through the
 * write, so no other holder can change the state between copy and replacement.
 */
#include "telemetry/usage_events.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/json/writer.hpp"

namespace dubdesk {
namespace usage_detail {

// The views point at string literals, which last as long as the program.
struct AcceptedEvent {
  std::string_view name;
  std::string_view key;  // empty: the event has no props
  std::vector<std::string_view> values;
  bool funnel = false;
};

const std::vector<AcceptedEvent>& accepted_events() {
  static const std::vector<AcceptedEvent> events = {
      {"first_take", "", {}, true},
      {"first_export", "", {}, true},
      {"whisper_used", "", {}, false},
      {"separation_used", "", {}, false},
      {"module_used",
       "module",
       {"natural", "announcer", "radio", "mask-light", "mask-strong", "other-person", "giant",
        "monster", "goblin", "robot", "alien", "ghost", "phone", "walkie", "underwater", "cave",
        "custom"},
       false},
      {"export_format", "format", {"wav", "mp3", "mp4", "stems", "package"}, false},
      {"workspace_opened", "view", {"library", "markup", "rec", "fx", "out", "settings"}, false},
  };
  return events;
}

}  // namespace usage_detail

Status record_usage_event(const Telemetry& telemetry, const std::string& name,
                          const std::optional<Json>& props) {
  const auto& events = usage_detail::accepted_events();
  const auto accepted = std::find_if(events.begin(), events.end(),
                                     [&name](const auto& event) { return event.name == name; });
  // Name and props are checked before telemetry and consent, so a wrong call fails even where
  // nothing would be recorded.
  if (accepted == events.end()) return Unexpected(error_invalid("event: " + name));
  std::optional<Json> kept;
  if (!accepted->key.empty()) {
    const std::string key(accepted->key);
    const Json* value = nullptr;
    if (props && props->is_object()) {
      if (auto it = props->find(key); it != props->end()) value = &*it;
    }
    if (value == nullptr || !value->is_string() ||
        std::find(accepted->values.begin(), accepted->values.end(),
                  value->get_ref<const std::string&>()) == accepted->values.end()) {
      return Unexpected(error_invalid(name + ": " + key));
    }
    // Only the checked key is copied; further members of `props` are dropped.
    kept = Json::object();
    (*kept)[key] = *value;
  }
  if (!telemetry.core) return {};
  TelemetryCore& core = *telemetry.core;
  auto state = core.state.lock();
  if (!state) return Unexpected(std::move(state.error()));
  if (!(*state)->asked || !(*state)->usage) return {};
  const std::int64_t now = core.clock();
  TelemetryState next = **state;
  // Funnel events count once for good: the name goes into `funnel`, which the change of day does
  // not clear.
  if (accepted->funnel) {
    if (std::find(next.funnel.begin(), next.funnel.end(), name) != next.funnel.end()) return {};
    next.funnel.push_back(name);
  } else {
    // The props are part of the key, so module_used with "robot" and with "ghost" are each
    // recorded once a day.
    std::string key = name;
    if (kept) {
      auto text = json_text(*kept, JsonLayout::Compact);
      if (!text) return Unexpected(error_internal(text.error().message));
      key += *text;
    }
    // Rounds down also before 1970: -1 gives (-1 - 86399) / 86400 = -1, where plain division would
    // give 0, the day after.
    const std::int64_t day = now >= 0 ? now / 86400 : (now - 86399) / 86400;
    if (day != next.day) {
      next.day = day;
      next.today.clear();
    }
    if (std::find(next.today.begin(), next.today.end(), key) != next.today.end()) return {};
    next.today.push_back(std::move(key));
  }
  record_event(next, Event{name, now, std::move(kept)});
  return save_telemetry(core.state_file, **state, std::move(next));
}

Status close_telemetry(const Telemetry& telemetry) {
  if (!telemetry.core) return {};
  TelemetryCore& core = *telemetry.core;
  auto state = core.state.lock();
  if (!state) return Unexpected(std::move(state.error()));
  const std::int64_t now = core.clock();
  TelemetryState next = **state;
  // Ends the session now rather than at `last`; clearing it afterwards keeps the next start from
  // recording it a second time.
  if (next.session) end_session(next, now, now - next.session->start);
  next.session.reset();
  return save_telemetry(core.state_file, **state, std::move(next));
}

}  // namespace dubdesk

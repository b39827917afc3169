#include "session/session_merge.hpp"

#include <array>
#include <string_view>

namespace dubdesk {

namespace {

// The members of a take's metadata that only the native side writes.
constexpr std::array<const char*, 11> kNativeTakeFields = {
    "created", "capture", "digest",  "textKey", "rev", "author",
    "batch",   "pass",    "breaths", "tone",    "qc"};

// The session members that only the native side writes.
constexpr std::array<const char*, 2> kNativeSessionKeys = {"preroll", "tones"};

// Sets `key` of `target` to the stored member when `stored` is an object holding it, and
// removes it from `target` otherwise.
void take_stored(Json& target, const Json& stored, const char* key) {
  if (stored.is_object() && stored.contains(key)) {
    target[key] = stored[key];
  } else {
    target.erase(key);
  }
}

}  // namespace

void merge_stored_session(Json& fresh, const Json& stored) {
  static const Json kNoTakes = Json::object();
  const auto stored_member = stored.is_object() ? stored.find("takes") : stored.end();
  const Json& stored_takes =
      stored_member != stored.end() && stored_member->is_object() ? *stored_member : kNoTakes;
  Json& takes = fresh["takes"];
  if (!takes.is_object()) takes = Json::object();

  for (auto& [name, meta] : takes.items()) {
    if (stored_takes.contains(name) || !meta.is_object()) continue;
    for (const char* field : kNativeTakeFields) meta.erase(field);
  }
  for (const auto& [name, stored_meta] : stored_takes.items()) {
    const auto entry = takes.find(name);
    if (entry == takes.end() || !entry->is_object()) {
      takes[name] = stored_meta;
      continue;
    }
    for (const char* field : kNativeTakeFields) take_stored(*entry, stored_meta, field);
  }
  for (const char* key : kNativeSessionKeys) take_stored(fresh, stored, key);
}

}  // namespace dubdesk

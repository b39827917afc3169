/*
 * Applies each update to both the caller's JSON and a copy just read from session.json. The lock
 * is taken before that read and kept through the write, and only the fresh copy is written, not
 * the caller's whole session.
 */
#include "process/take_updates.hpp"

#include "core/files.hpp"
#include "core/json/json_member.hpp"
#include "project/project_lock.hpp"
#include "takes/json_object_file.hpp"

namespace dubdesk {

namespace {

// The object without `key`; the last member moves into its place.
Json without_key(const Json& entry, const std::string& key) {
  const auto found = entry.find(key);
  if (found == entry.end()) return entry;
  // For the keys a, b, c, d without b the result is a, d, c; removing the last key just drops it.
  const auto last = std::prev(entry.end());
  Json result = Json::object();
  for (auto member = entry.begin(); member != entry.end(); ++member) {
    if (member == found) {
      if (found != last) result[last.key()] = *last;
    } else if (member != last) {
      result[member.key()] = *member;
    }
  }
  return result;
}

void apply_take_update(Json& session, const TakeUpdate& update) {
  // Each level that is not an object becomes an empty one, so even a removal leaves an entry for
  // the take behind.
  if (!session.is_object()) session = Json::object();
  Json& takes = session["takes"];
  if (!takes.is_object()) takes = Json::object();
  Json& entry = takes[update.take];
  if (!entry.is_object()) entry = Json::object();
  if (update.value) {
    entry[update.key] = *update.value;
  } else {
    entry = without_key(entry, update.key);
  }
}

}  // namespace

// The result points into the session, so use it before changing that entry.
const Json* take_entry_member(const Json& session, std::string_view take, std::string_view key) {
  const Json* takes = json_member(session, "takes");
  const Json* entry = takes != nullptr ? json_member(*takes, take) : nullptr;
  return entry != nullptr ? json_member(*entry, key) : nullptr;
}

Status apply_take_updates(const std::filesystem::path& project, Json& session,
                          const std::vector<TakeUpdate>& updates) {
  if (updates.empty()) return {};
  auto lock = lock_project(project);
  if (!lock) return Unexpected(std::move(lock.error()));
  const auto path = project / "session.json";
  auto stored = load_json_file(path);
  if (!stored) return Unexpected(std::move(stored.error()));
  Json file = *stored ? std::move(**stored) : Json::object();
  for (const TakeUpdate& update : updates) {
    // Both change before the write, so the caller keeps the updates even when writing fails.
    apply_take_update(session, update);
    apply_take_update(file, update);
  }
  return write_json_pretty(path, file);
}

}  // namespace dubdesk

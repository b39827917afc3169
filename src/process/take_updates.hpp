#pragma once
// Changes of single keys of take entries in session.json, written under the project's lock over
// a fresh read of the file, so that other writers' changes since the caller's read survive.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/json/json.hpp"

namespace dubdesk {

// The member `key` of the take's entry in the session's "takes"; null when any is missing.
const Json* take_entry_member(const Json& session, std::string_view take, std::string_view key);

struct TakeUpdate {
  std::string take;
  std::string key;          // "tone", "breaths"
  std::optional<Json> value;  // none removes the key
};

// Applies the updates in order to the caller's session value and to session.json of the
// project, then writes the file. A removed key's place goes to the entry's last key.
// Nothing is locked or read when there are no updates; "file.corrupt" when the file does not
// hold an object, "internal" "poisoned lock", or the error of reading or writing it.
Status apply_take_updates(const std::filesystem::path& project, Json& session,
                          const std::vector<TakeUpdate>& updates);

}  // namespace dubdesk

#pragma once
// Text keys for takes stored before takes carried one, so every take can tell whether it
// was recorded against its line's current words.
#include <filesystem>

#include "core/error.hpp"
#include "core/json/json.hpp"

namespace dubdesk {

// Under the project's lock: every take of session.json whose name names a line of the script and
// whose metadata (an object) has no text key, or a null one, gets the line's text key for
// its variant and, when it has no "rev", the script's current revision. session.json is
// rewritten only when a take was given a key. The errors of reading and writing the file;
// "internal" "poisoned lock".
Status backfill_take_text_keys(const std::filesystem::path& folder, const Json& script);

}  // namespace dubdesk

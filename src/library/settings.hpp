#pragma once
// settings.json: the one way any part of the program changes a member of it.
#include <filesystem>
#include <string_view>
#include <variant>

#include "core/error.hpp"
#include "core/guarded.hpp"

namespace dubdesk {

// Serialises every read-modify-write of settings.json in the process; it guards no data.
inline Guarded<std::monostate> SETTINGS_LOCK;

// Sets the member (in place when present, else appended) and writes the file through a
// temporary sibling; the other members stay as they are, in their order. A missing file
// starts from an empty object. A file that cannot be read refuses the change with the
// reader's error, so its members are never lost; one that is not a JSON object is first
// kept as "<name>.corrupt-<stamp>" beside it and then replaced. "internal" "poisoned lock"
// when a writer failed while holding the lock.
Status set_setting(const std::filesystem::path& path, std::string_view key, Json value);

}  // namespace dubdesk

#pragma once
// Documents that must hold a JSON object, such as session.json read for a rewrite.
#include <filesystem>
#include <optional>

#include "core/error.hpp"
#include "core/json/json.hpp"

namespace dubdesk {

// The file's JSON object; none when the file does not exist. "file.unreadable" when it
// cannot be read, "file.corrupt" when it is not a JSON object (both with "file" and
// "detail").
Result<std::optional<Json>> load_json_file(const std::filesystem::path& path);

}  // namespace dubdesk

#pragma once
// The document of the processed cues, "processed/cues.json".
#include <filesystem>
#include <optional>

#include "core/error.hpp"
#include "core/json/json.hpp"

namespace dubdesk {

// The document when the file exists and its "format" is the whole number 2; none
// otherwise. The errors of read_json_file ("file", "detail").
Result<std::optional<Json>> read_cues(const std::filesystem::path& project);

}  // namespace dubdesk

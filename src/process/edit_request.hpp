#pragma once
// The checks an edit request passes before any audio is read, shared by the edit preview
// and the edit render. They change nothing.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "takes/take_records.hpp"

namespace dubdesk {

// The largest take file that is edited (128 MiB).
inline constexpr std::uintmax_t kMaxEditedTakeBytes = 134217728;

struct EditSource {
  std::string line;            // the take's line id
  std::filesystem::path path;  // "takes"/<take> in the project folder
};

// In order: script.json readable ("file.unreadable", "file.corrupt"; missing is a script
// without lines); the take name parses ("request.invalid" "bad take name"); its line is in
// the script ("take.lineMissing"); an empty list only when allowed ("request.invalid" "no
// edits"); the edits within the take-record limits; the take a regular file that is no
// link ("take.missing" "take") of at most 128 MiB ("take.tooBigForEdits" "take").
Result<EditSource> check_edit_request(const std::filesystem::path& project, std::string_view take,
                                      std::span<const Edit> edits, bool empty_allowed);

// The whole take file; "io" with the cause as "detail" when it cannot be read.
Result<std::string> read_take_bytes(const std::filesystem::path& path);

// The project's script.json, an empty object when it is missing.
Result<Json> read_project_script(const std::filesystem::path& project);

}  // namespace dubdesk

/*
 * Loads a JSON file and insists on an object at the top level, so callers can use keys at once.
 */
#include "takes/json_object_file.hpp"

#include "core/files.hpp"

namespace dubdesk {

Result<std::optional<Json>> load_json_file(const std::filesystem::path& path) {
  auto value = read_json_file(path);
  if (!value) return Unexpected(std::move(value.error()));
  // A missing file skips this check and stays none.
  if (*value && !(*value)->is_object()) {
    return Unexpected(error_new(ErrorCode::FileCorrupt)
                          .with_string("file", file_name_text(path))
                          .with_detail("not a JSON object"));
  }
  return std::move(*value);
}

}  // namespace dubdesk

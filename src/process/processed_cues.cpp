/*
 * Reads the cue document and gives one empty answer for a missing file, a non-object or another
 * format, leaving errors to the read.
 */
#include "process/processed_cues.hpp"

#include "core/files.hpp"

namespace dubdesk {

Result<std::optional<Json>> read_cues(const std::filesystem::path& project) {
  auto value = read_json_file(project / "processed" / "cues.json");
  if (!value) return Unexpected(std::move(value.error()));
  if (!*value || !(*value)->is_object()) return std::nullopt;
  const auto format = (*value)->find("format");
  // A "format" of 2.0 or "2" fails the integer test.
  if (format == (*value)->end() || !format->is_number_integer() || format->get<std::int64_t>() != 2) {
    return std::nullopt;
  }
  return std::move(*value);
}

}  // namespace dubdesk

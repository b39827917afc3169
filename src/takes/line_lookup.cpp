/*
 * Checks line ids and finds a script's line by id with a linear search.
 */
#include "takes/line_lookup.hpp"

#include "core/text_checks.hpp"

namespace dubdesk {

bool is_line_id(std::string_view id) { return !id.empty() && id.size() <= 16 && is_key_text(id); }

// The result points into `script`, which must outlive it and stay unchanged. Malformed lines are
// skipped rather than reported, and of duplicate ids the first wins.
Result<const Json*> find_line(const Json& script, std::string_view id) {
  if (is_line_id(id) && script.is_object()) {
    const auto lines = script.find("lines");
    if (lines != script.end() && lines->is_array()) {
      for (const Json& line : *lines) {
        if (!line.is_object()) continue;
        const auto line_id = line.find("id");
        if (line_id != line.end() && line_id->is_string() &&
            line_id->get_ref<const std::string&>() == id) {
          return &line;
        }
      }
    }
  }
  return Unexpected(error_new(ErrorCode::TakeLineMissing));
}

}  // namespace dubdesk

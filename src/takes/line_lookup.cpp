#include "takes/line_lookup.hpp"

namespace dubdesk {

bool is_line_id(std::string_view id) {
  if (id.empty() || id.size() > 16) return false;
  for (const char ch : id) {
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                    (ch >= '0' && ch <= '9') || ch == '-' || ch == '_';
    if (!ok) return false;
  }
  return true;
}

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

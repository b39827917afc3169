/*
 * Converts the edits in list order and writes them as one compact array, so reordering the edits
 * changes the text.
 */
#include "process/edit_text.hpp"

#include "core/json/writer.hpp"

namespace dubdesk {

Result<std::string> edits_json(std::span<const Edit> edits) {
  Json list = Json::array();
  for (const Edit& edit : edits) list.push_back(edit_to_value(edit));
  auto text = json_text(list, JsonLayout::Compact);
  if (!text) return Unexpected(error_new(ErrorCode::Io).with_detail(text.error().message));
  return std::move(*text);
}

}  // namespace dubdesk

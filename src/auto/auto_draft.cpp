/*
 * Writes a draft as a JSON object, passing its lines one by one through draft_line_json in the
 * order they are held.
 */
#include "auto/auto_draft.hpp"

namespace dubdesk {

Json auto_draft_json(const AutoDraft& draft) {
  Json json = Json::object();
  json["language"] = draft.language;
  json["translated"] = draft.translated;
  json["speakers"] = draft.speakers;
  Json lines = Json::array();
  for (const DraftLine& line : draft.lines) lines.push_back(draft_line_json(line));
  json["lines"] = std::move(lines);
  return json;
}

}  // namespace dubdesk

/*
 * Keeps a line's flags free of duplicates and writes the line as JSON, leaving out or nulling what
 * has no value.
 */
#include "auto/lines/draft_line.hpp"

#include <algorithm>
#include <cmath>

namespace dubdesk {

void add_line_flag(DraftLine& line, LineFlag flag) {
  if (std::find(line.flags.begin(), line.flags.end(), flag) == line.flags.end()) line.flags.push_back(flag);
}

const char* line_flag_name(LineFlag flag) {
  switch (flag) {
    case LineFlag::Low: return "low";
    case LineFlag::Music: return "music";
    case LineFlag::Overlap: return "overlap";
  }
  // Reached only by a value outside the enumeration. Without a default case, compilers can warn
  // when a new flag has no name here.
  return "low";
}

Json draft_line_json(const DraftLine& line) {
  Json json = Json::object();
  json["text"] = line.text;
  if (line.source) json["source"] = *line.source;
  json["speaker"] = line.speaker;
  json["window"] = Json::array({line.window[0], line.window[1]});
  // JSON has no form for NaN or infinity.
  json["confidence"] = std::isfinite(line.confidence) ? Json(line.confidence) : Json(nullptr);
  Json flags = Json::array();
  // Flags keep the order in which they were added.
  for (LineFlag flag : line.flags) flags.push_back(line_flag_name(flag));
  json["flags"] = std::move(flags);
  return json;
}

}  // namespace dubdesk

#pragma once
// The result of a dialogue markup run: the draft lines with their voices, and the language
// they were recognised in.
#include <cstdint>
#include <string>
#include <vector>

#include "auto/lines/draft_line.hpp"
#include "core/json/json.hpp"

namespace dubdesk {

struct AutoDraft {
  std::string language;
  bool translated = false;
  std::uint64_t speakers = 0;  // distinct voices among the lines
  std::vector<DraftLine> lines;  // in time order
  bool operator==(const AutoDraft&) const = default;
};

// {"language", "translated", "speakers", "lines"}, each line as draft_line_json writes it.
Json auto_draft_json(const AutoDraft& draft);

}  // namespace dubdesk

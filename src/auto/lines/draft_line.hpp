#pragma once
// A draft script line of the automation: made by line splitting, given its voice by the
// voice grouping and possibly translated, then sent to the web application.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"

namespace dubdesk {

enum class LineFlag { Low, Music, Overlap };

struct DraftLine {
  std::string text;
  std::optional<std::string> source;  // the text before translation
  std::uint64_t speaker = 0;
  std::array<std::uint64_t, 2> window{};  // [in, out] film frames
  float confidence = 0;
  std::vector<LineFlag> flags;  // each at most once
  bool operator==(const DraftLine&) const = default;
};

// "low", "music", "overlap".
const char* line_flag_name(LineFlag flag);

// Adds the flag unless the line has it already.
void add_line_flag(DraftLine& line, LineFlag flag);

// {"text", "source" (only when present), "speaker", "window", "confidence" (null when not
// finite), "flags"}.
Json draft_line_json(const DraftLine& line);

}  // namespace dubdesk

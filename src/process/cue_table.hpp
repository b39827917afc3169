#pragma once
// The cue table "cues.json" of the processed folder (format 2): where each cue sits on the
// film, how it was made and whether it fits its window.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "process/voice_recipe.hpp"

namespace dubdesk {

inline constexpr int kCueTableFormat = 2;

// The SHA-1 of recipe_key: names a recipe in the table.
std::string recipe_hash(const Recipe& recipe);

// A floating value as a table integer: saturated at the ends of the signed 64-bit range,
// 0 for not-a-number.
std::int64_t saturating_integer(double value);

struct OverrunFlag {
  std::string kind;              // "deadline", "long" or "early"
  double frames = 0;
  std::optional<double> at;      // the deadline frame, for "deadline"
};

// One rendered cue, in the quantities of the processing job; frames are film frames at
// fps, times are seconds.
struct CueQuantities {
  std::string line;
  std::string take;
  double fps = 0;
  double at = 0;        // film time at which the cue file starts
  double head = 0;      // how far into the rendered take the cue file begins
  double length = 0;    // of the cue file
  std::optional<double> lufs;
  double voice_start = 0;  // frames
  double voice_end = 0;
  double window_start = 0;
  double window_end = 0;
  bool picture = false;
  std::string inputs;
  std::string fx_hash;
  std::optional<Json> role;  // the line's "roleId" when its recipe is not the project's
  std::optional<double> fit;
  std::vector<OverrunFlag> overrun;
};

Json cue_record(const CueQuantities& cue);

// The table: format, fx, fxHash, created, target, cues and, when given, roleFx.
Json cue_table(const Recipe& project, const std::string& created, Json cues,
               std::optional<Json> role_fx);

}  // namespace dubdesk

/*
 * Builds the JSON of the cue table: cue_record turns one cue's quantities into an entry, and
 * cue_table wraps the finished entries with the project recipe, its hash and the loudness target.
 * Floating quantities become integers through saturating_integer or stay floats through
 * table_float, so a non-finite one ends up as a limit, 0 or null.
 */
#include "process/cue_table.hpp"

#include <cmath>
#include <limits>

#include "core/digest.hpp"
#include "process/level_render.hpp"

namespace dubdesk {

namespace {

// A floating table value: null when not finite.
Json table_float(std::optional<double> value) {
  if (!value || !std::isfinite(*value)) return nullptr;
  return *value;
}

std::int64_t rounded(double value) { return saturating_integer(std::round(value)); }

}  // namespace

std::string recipe_hash(const Recipe& recipe) { return sha1_hex(recipe_key(recipe)); }

std::int64_t saturating_integer(double value) {
  using Limits = std::numeric_limits<std::int64_t>;
  if (std::isnan(value)) return 0;
  // 2^63 itself is a double but one more than the largest int64, hence >= here and a strict <
  // below, where -2^63 still fits. Both checks come before the cast, which is undefined for values
  // out of range.
  if (value >= 9223372036854775808.0) return Limits::max();
  if (value < -9223372036854775808.0) return Limits::min();
  return static_cast<std::int64_t>(value);
}

Json cue_record(const CueQuantities& cue) {
  Json record = Json::object();
  record["line"] = cue.line;
  record["take"] = cue.take;
  record["file"] = cue.line + ".wav";
  record["startFrame"] = rounded(cue.fps * cue.at);
  record["startSample"] = rounded(cue.at * 48000);
  record["rate"] = 48000;
  record["trim"] = rounded(cue.head * 48000);
  // Rounded up so that a partly filled last frame counts: 2.01 s at 24 fps is 48.24 frames and
  // gives 49.
  record["frames"] = saturating_integer(std::ceil(cue.length * cue.fps));
  record["lufs"] = table_float(cue.lufs);
  record["voice"] = Json::array({rounded(cue.voice_start), rounded(cue.voice_end)});
  record["window"] = Json::array({saturating_integer(std::trunc(cue.window_start)),
                                  saturating_integer(std::trunc(cue.window_end))});
  record["picture"] = cue.picture;
  record["inputs"] = cue.inputs;
  record["fxHash"] = cue.fx_hash;
  if (cue.role) record["role"] = *cue.role;
  // An unset fit leaves the key out, while a set but non-finite one is written as null.
  if (cue.fit) record["fit"] = table_float(cue.fit);
  if (!cue.overrun.empty()) {
    Json flags = Json::array();
    for (const auto& flag : cue.overrun) {
      Json object = Json::object();
      object["kind"] = flag.kind;
      object["frames"] = table_float(flag.frames);
      if (flag.at) object["at"] = table_float(flag.at);
      flags.push_back(std::move(object));
    }
    record["overrun"] = std::move(flags);
  }
  return record;
}

Json cue_table(const Recipe& project, const std::string& created, Json cues,
               std::optional<Json> role_fx) {
  Json table = Json::object();
  table["format"] = kCueTableFormat;
  table["fx"] = recipe_to_json(project);
  table["fxHash"] = recipe_hash(project);
  table["created"] = created;
  table["target"] = static_cast<int>(kTargetLufs);
  table["cues"] = std::move(cues);
  if (role_fx) table["roleFx"] = std::move(*role_fx);
  return table;
}

}  // namespace dubdesk

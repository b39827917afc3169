/*
 * Builds the JSON form of a render plan from small builders for the nested structs, which
 * manifest_value puts together, and reads back just the bed's shape and its separation plan. Text
 * order follows the order in which keys are inserted here. shape_value and texts_value also feed
 * the fingerprint in mix_plan.cpp, so a new key, name or order in them changes fingerprints as
 * well as the manifest.
 */
#include "mix/mix_manifest.hpp"

#include <array>

namespace dubdesk {

namespace {

Json sep_value(const SepPlan& sep) {
  Json value = Json::object();
  value["weight"] = knots_value(sep.weight);
  value["music"] = float_value(sep.music);
  value["effects"] = float_value(sep.effects);
  // Zero is the default that read_sep_plan leaves in place when the key is absent, so dropping it
  // loses nothing on the way back.
  if (sep.voice != 0.0) value["voice"] = float_value(sep.voice);
  return value;
}

Json clip_value(const PlanClip& clip) {
  Json value = Json::object();
  value["line"] = clip.line;
  value["take"] = clip.take;
  value["file"] = clip.file;
  value["inputs"] = clip.inputs;
  value["role"] = clip.role;
  value["start"] = clip.start;
  value["len"] = clip.len;
  value["gain"] = float_value(clip.gain);
  value["lane"] = knots_value(clip.lane);
  value["fadeIn"] = clip.fade_in;
  value["fadeOut"] = clip.fade_out;
  value["stale"] = clip.stale;
  value["envStale"] = clip.env_stale;
  return value;
}

Json role_value(const PlanRole& role) {
  Json value = Json::object();
  value["id"] = role.id;
  value["db"] = float_value(role.db);
  value["mute"] = role.mute;
  value["pan"] = float_value(role.pan);
  return value;
}

Json bed_value(const PlanBed& bed) {
  Json value = Json::object();
  value["kind"] = bed_kind_text(bed.kind);
  value["db"] = float_value(bed.db);
  value["mute"] = bed.mute;
  value["lane"] = knots_value(bed.lane);
  if (bed.shape) value["shape"] = shape_value(*bed.shape);
  return value;
}

// Null is a successful read of an empty optional, not an error; a knot list that cannot be read
// passes on the error from read_knots.
Read<std::optional<std::vector<Knot>>> read_band(const Json& value) {
  if (value.is_null()) return std::optional<std::vector<Knot>>();
  auto knots = read_knots(value);
  if (!knots) return tl::unexpected(std::move(knots.error()));
  return std::optional<std::vector<Knot>>(std::move(*knots));
}

}  // namespace

Json texts_value(const std::vector<std::string>& texts) {
  Json list = Json::array();
  for (const std::string& text : texts) list.push_back(text);
  return list;
}

Json shape_value(const Shape& shape) {
  Json value = Json::object();
  if (shape.sep) value["sep"] = sep_value(*shape.sep);
  if (shape.band) value["band"] = knots_value(*shape.band);
  return value;
}

Json manifest_value(const MixManifest& manifest) {
  Json clips = Json::array();
  for (const PlanClip& clip : manifest.clips) clips.push_back(clip_value(clip));
  Json roles = Json::array();
  for (const PlanRole& role : manifest.roles) roles.push_back(role_value(role));
  Json duck = Json::object();
  duck["on"] = manifest.duck.on;
  duck["stale"] = manifest.duck.stale;
  // The spans are written even when ducking is off, as the plan fills them either way.
  duck["fresh"] = generated_value(manifest.duck.fresh);

  Json value = Json::object();
  value["rate"] = manifest.rate;
  value["layout"] = layout_text(manifest.layout);
  value["length"] = manifest.length;
  value["clips"] = std::move(clips);
  value["roles"] = std::move(roles);
  value["dialogue"] = float_value(manifest.dialogue);
  // A plan without a bed keeps its key with null, whereas bed_value drops the "shape" key when
  // there is no shape.
  value["bed"] = manifest.bed ? bed_value(*manifest.bed) : Json(nullptr);
  value["master"] = float_value(manifest.master);
  value["missing"] = texts_value(manifest.missing);
  value["stale"] = texts_value(manifest.stale);
  value["duck"] = std::move(duck);
  value["separation"] = separation_state_text(manifest.separation);
  value["fingerprint"] = manifest.fingerprint;
  return value;
}

Read<std::optional<SepPlan>> read_sep_plan(const Json& value) {
  if (value.is_null()) return std::optional<SepPlan>();
  // The table's order is also the order of the positional array form, so moving an entry changes
  // how arrays are read. The one optional field stands last, which is what lets an array of three
  // leave it out.
  static constexpr std::array<Field<SepPlan>, 4> kFields = {{
      {"weight", [](SepPlan& plan, const Json& v) { return assign(plan.weight, read_knots(v)); }},
      {"music", member<&SepPlan::music, read_f64>},
      {"effects", member<&SepPlan::effects, read_f64>},
      {"voice", member<&SepPlan::voice, read_f64>, false},
  }};
  auto plan = read_record<SepPlan>(value, "struct SepPlan", kFields);
  if (!plan) return tl::unexpected(std::move(plan.error()));
  return std::optional<SepPlan>(std::move(*plan));
}

// Both members may be absent, so an empty object reads as a shape with neither; plan_mix_clips is
// where a shape is made only for a separation plan or a band.
Read<Shape> read_shape(const Json& value) {
  static constexpr std::array<Field<Shape>, 2> kFields = {{
      {"sep", [](Shape& shape, const Json& v) { return assign(shape.sep, read_sep_plan(v)); },
       false},
      {"band", [](Shape& shape, const Json& v) { return assign(shape.band, read_band(v)); },
       false},
  }};
  return read_record<Shape>(value, "struct Shape", kFields);
}

}  // namespace dubdesk

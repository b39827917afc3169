/*
 * Builds the delivery's manifest as one JSON object from the context the builder filled, and
 * writes it into the staging folder. Clips and raw takes are turned into objects one by one in
 * plan order, roles are listed in script order with their clip counts, and document values are
 * copied through. A value that is absent or cannot be written as a JSON number becomes null, so
 * its key is still present.
 */
#include "export/delivery/delivery_manifest.hpp"

#include <cmath>

#include "core/files.hpp"
#include "timecode/timecode.hpp"

namespace dubdesk {

namespace {

// The member of a document that is an object; null otherwise.
Json copied(const Json& document, const char* key) {
  // A null project, as when project.json is absent, leaves here, which makes the title null
  // instead of failing.
  if (!document.is_object()) return nullptr;
  const auto found = document.find(key);
  return found == document.end() ? Json(nullptr) : *found;
}

// JSON has no notation for NaN or infinity.
Json finite_or_null(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

Json role_id(const std::optional<ScriptRole>& role) { return role ? Json(role->id) : Json(nullptr); }

// Walks the script's list instead of the role map, because an unordered map has no stable order to
// write. Name and actor come from the map, where they are already trimmed.
Json manifest_roles(const DeliveryContext& context) {
  Json roles = Json::array();
  const Json listed = copied(context.script, "roles");
  if (!listed.is_array()) return roles;
  for (const Json& element : listed) {
    if (!element.is_object() || !element.contains("id") || !element["id"].is_string()) continue;
    const auto known = context.roles.find(element["id"].get<std::string>());
    if (known == context.roles.end()) continue;
    const ScriptRole& role = known->second;
    // A clip without a role counts for no one, and a role without clips is still listed with 0. If
    // two of three clips carry "A1" and the third has no role, "A1" gets 2.
    std::uint64_t clips = 0;
    for (const PlanFile& file : context.files) clips += file.role && file.role->id == role.id;
    roles.push_back(Json{{"id", role.id},
                         {"name", role.name},
                         {"actor", role.actor},
                         {"folder", "voices/" + role.id},
                         {"clips", clips}});
  }
  return roles;
}

// Mixes two units: startSample is a sample position at 48 kHz, while both timecode pairs are
// formatted from frame numbers. The "line" path is null unless line files were asked for, and a
// loudness that is missing or not finite becomes null too.
Json manifest_clip(const DeliveryContext& context, const PlanFile& file) {
  const Timecode& tc = context.timecode;
  return Json{{"cue", file.line},
              {"roleId", role_id(file.role)},
              {"take", file.take},
              {"file", file.path},
              {"line", context.options.lines ? Json(file.lines_path) : Json(nullptr)},
              {"inputs", file.inputs},
              {"changed", file.changed},
              {"startSample", file.start},
              {"tcIn", format_timecode(tc, file.window.first)},
              {"tcOut", format_timecode(tc, file.window.second)},
              {"voiceTcIn", format_timecode(tc, file.voice.first)},
              {"voiceTcOut", format_timecode(tc, file.voice.second)},
              {"lufs", file.lufs ? finite_or_null(*file.lufs) : Json(nullptr)},
              {"qc", file.qc}};
}

// A null startSample marks a take that was never placed, which keeps it apart from one placed at
// sample 0.
Json manifest_raw_take(const RawTake& take) {
  return Json{{"cue", take.line},
              {"roleId", role_id(take.role)},
              {"take", take.file},
              {"file", take.path},
              {"chosen", take.chosen},
              {"comp", take.comp},
              {"rating", take.rating ? Json(*take.rating) : Json(nullptr)},
              {"note", take.note},
              {"startSample", take.start ? Json(*take.start) : Json(nullptr)}};
}

}  // namespace

Json delivery_manifest(const DeliveryContext& context) {
  Json clips = Json::array();
  for (const PlanFile& file : context.files) clips.push_back(manifest_clip(context, file));
  // Null means raw takes were not asked for; an empty array means they were, but there are none.
  Json raw = nullptr;
  if (context.raw) {
    raw = Json::array();
    for (const RawTake& take : context.raw_takes) raw.push_back(manifest_raw_take(take));
  }
  return Json{{"project", context.project_id},
              {"title", copied(context.project, "title")},
              {"created", context.created},
              {"rev", context.revision},
              {"template", context.template_text},
              {"processed", copied(context.cues, "created")},
              {"fps", finite_or_null(context.fps)},
              {"sampleRate", 48000},
              {"timecodeOrigin", format_timecode(context.timecode, 0)},
              {"fx", copied(context.cues, "fx")},
              {"fxHash", copied(context.cues, "fxHash")},
              {"roleFx", copied(context.cues, "roleFx")},
              {"roles", manifest_roles(context)},
              {"clips", std::move(clips)},
              {"missing", context.missing},
              {"raw", std::move(raw)},
              {"files", Json{{"cueSheet", "cue-sheet.csv"},
                             {"srt", "voice.srt"},
                             {"vtt", "voice.vtt"},
                             {"rawTakes", context.raw ? Json("raw/takes.csv") : Json(nullptr)}}}};
}

Status write_delivery_manifest(const DeliveryContext& context) {
  // Written to staging, not to the destination: the installation moves the managed entries in list
  // order with the manifest last, so the other staged entries are in place before it arrives.
  return write_json_pretty(context.staging / "manifest.json", delivery_manifest(context));
}

}  // namespace dubdesk

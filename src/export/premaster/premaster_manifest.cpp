/*
 * Builds the manifest that describes a premaster folder, from the plan and the file entries the
 * export collected. The entries' kinds drive the content: they show whether a bed was delivered
 * and which files are separated originals. Nothing is written to disk here; the export saves the
 * returned value, and its "kind" is what later marks the folder as a premaster.
 */
#include "export/premaster/premaster_manifest.hpp"

#include "core/json/json_member.hpp"
#include "core/time_stamp.hpp"
#include "mix/mix_plan.hpp"

namespace dubdesk {

namespace {

constexpr const char* kStage =
    "premaster: the mix with its master trim, before the delivery profile's gain and limiter";
constexpr const char* kOriginalsNote =
    "The original's music and effects as separated, at its own level: no bed fader, envelope, "
    "duck or master trim. An alternative to bed.wav for replacing the music, and approximate: "
    "music + effects + the separated original voice (not delivered) make up the original; they "
    "do not sum to bed.wav or the premaster.";

bool has_kind(const Json& files, std::string_view kind) {
  for (const Json& file : files) {
    // An entry whose "kind" is missing or not text compares unequal and is passed over.
    if (json_text_member(file, "kind") == std::optional<std::string>(kind)) return true;
  }
  return false;
}

}  // namespace

Json premaster_manifest_value(const PremasterManifest& manifest) {
  const MixManifest& clips = manifest.plan.clips;
  const bool bed = has_kind(manifest.files, "bed");
  Json sums = Json::array();
  // Two alternative sets of files are named, the role stems or the single dialogue stem, each with
  // the bed only when a bed file exists. The dialogue and the roles are not to be added together.
  sums.push_back(bed ? Json::array({"roles/*", "bed.wav"}) : Json::array({"roles/*"}));
  sums.push_back(bed ? Json::array({"dialogue.wav", "bed.wav"}) : Json::array({"dialogue.wav"}));
  Json muted = Json::array();
  for (const PlanRole& role : clips.roles) {
    // Stems are made for heard roles, so the muted ones are named here to account for their
    // absence.
    if (role.mute) muted.push_back(role.id);
  }
  Json originals = Json::array();
  for (const Json& file : manifest.files) {
    const auto kind = json_text_member(file, "kind");
    // The prefix matches the kinds the export cuts from its file names, such as "original-music";
    // such entries need a "file" member.
    if (kind && kind->starts_with("original-")) originals.push_back(file["file"]);
  }
  // Taken before the list is moved into the result below, after which its emptiness would say
  // nothing.
  const bool delivered = !originals.empty();

  Json out = Json::object();
  out["kind"] = "premaster-stems";
  out["project"] = manifest.project;
  out["created"] = utc_timestamp();
  out["fingerprint"] = clips.fingerprint;
  out["renderer"] = 1;
  out["rate"] = 48000;
  out["layout"] = layout_value(clips.layout);
  out["channels"] = clips.layout == Layout::Mono ? 1 : 2;
  out["format"] = "wav, 32-bit float";
  out["samples"] = manifest.samples;
  // Follows from the samples really rendered, not from the plan's duration: 480000 samples give 10
  // seconds.
  out["seconds"] = static_cast<double>(manifest.samples) / 48000.0;
  out["start"] = Json{{"sample", 0}, {"timecode", manifest.timecode}};
  out["stage"] = kStage;
  out["sums"] = std::move(sums);
  out["mutedRoles"] = std::move(muted);
  out["stems"] = manifest.files;
  out["originals"] = Json{
      {"files", std::move(originals)},
      {"withheld", manifest.withheld},
      {"separatedBy", delivered && manifest.separation ? Json(manifest.separation->model) : Json(nullptr)},
      {"note", kOriginalsNote}};
  return out;
}

}  // namespace dubdesk

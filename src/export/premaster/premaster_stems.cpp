/*
 * Splits one mix plan into a list of stem jobs and renders them in turn. Each job holds its own
 * muted copy of the plan, and the file names come from the role names in the targets. The bed goes
 * first because its rendered length becomes the programme length that the later stems are checked
 * against. The names of created files and the returned stems grow in the same order, and the
 * manifest entries later pair them by index.
 */
#include "export/premaster/premaster_stems.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "audio_file/f32_wav_file.hpp"
#include "core/job/ticket_sink.hpp"
#include "core/json/json_member.hpp"
#include "core/utf8_text.hpp"
#include "mix/mix_render.hpp"

namespace dubdesk {

namespace {

// Counted in characters, not bytes, and applied to the cleaned id and name without the folder and
// the ending.
constexpr std::size_t kRoleNameChars = 80;

// A stem still to be rendered; its plan is a separate copy, so the mutes of one stem cannot reach
// another.
struct StemJob {
  StemKind kind;
  std::string role;
  MixRenderPlan plan;
};

std::string stem_file(const StemJob& job, const RoleNames& names) {
  switch (job.kind) {
    case StemKind::Bed:
      return "bed.wav";
    case StemKind::Dialogue:
      return "dialogue.wav";
    case StemKind::Role:
      break;
  }
  return role_stem_file(job.role, names);
}

std::string_view kind_text(StemKind kind) {
  switch (kind) {
    case StemKind::Bed:
      return "bed";
    case StemKind::Dialogue:
      return "dialogue";
    case StemKind::Role:
      break;
  }
  return "role";
}

// A role that the list does not hold counts as heard, so its clips still lengthen the programme.
bool muted(const MixManifest& clips, const std::string& role) {
  const auto found = std::find_if(clips.roles.begin(), clips.roles.end(),
                                  [&role](const PlanRole& r) { return r.id == role; });
  return found != clips.roles.end() && found->mute;
}

}  // namespace

RoleNames script_role_names(const Json& script) {
  RoleNames names;
  const Json* roles = json_member(script, "roles");
  if (!roles || !roles->is_array()) return names;
  for (const Json& role : *roles) {
    auto id = json_text_member(role, "id");
    if (!id) continue;
    auto name = json_text_member(role, "name");
    names[std::move(*id)] = name ? std::move(*name) : std::string();
  }
  return names;
}

// Works on a copy, so the caller's plan keeps its flags and its bed. Without a role and without
// the bed no flag changes, which is the dialogue stem.
MixRenderPlan stem_plan(const MixRenderPlan& plan, const std::optional<std::string>& role,
                        bool bed) {
  MixRenderPlan out = plan;
  for (PlanRole& each : out.clips.roles) {
    if ((role && *role != each.id) || (!role && bed)) each.mute = true;
  }
  if (!bed) out.clips.bed.reset();
  return out;
}

// Role "r1" named "Anna  Lee!" becomes "r1_Anna  Lee!", then "r1_Anna_Lee_", and after trimming
// "roles/r1_Anna_Lee.wav". Without a name the joining "_" is trimmed away, leaving "roles/r1.wav".
std::string role_stem_file(const std::string& role, const RoleNames& names) {
  if (role.empty()) return "roles/_.wav";
  const auto named = names.find(role);
  const std::string text = role + "_" + (named == names.end() ? std::string() : named->second);
  std::string cleaned;
  for (std::size_t at = 0; at < text.size();) {
    // Moves the position past a whole code point, so letters outside ASCII are judged and copied
    // whole.
    const char32_t c = next_char(text, at);
    if (c == U'-' || u_isalnum(static_cast<UChar32>(c))) {
      // A run of other characters gives one "_", and an underscore in the text takes this path
      // too.
      append_utf8(cleaned, c);
    } else if (cleaned.empty() || cleaned.back() != '_') {
      cleaned += '_';
    }
  }
  const std::size_t first = cleaned.find_first_not_of('_');
  const std::size_t last = cleaned.find_last_not_of('_');
  cleaned = first == std::string::npos ? std::string() : cleaned.substr(first, last - first + 1);
  return "roles/" + std::string(first_chars(cleaned, kRoleNameChars)) + ".wav";
}

Result<PremasterStems> render_premaster_stems(const MixRenderPlan& plan,
                                              const std::filesystem::path& processed,
                                              ByteReader* bed, std::int64_t min_frames,
                                              StemTargets& targets,
                                              const std::function<void(double)>& progress,
                                              const JobTicket* ticket) {
  const MixManifest& clips = plan.clips;
  // A negative minimum counts as 0. With a minimum of 48000, a heard clip starting at 40000 and
  // 20000 long raises the programme to 60000.
  std::int64_t programme = std::max<std::int64_t>(min_frames, 0);
  std::set<std::string> owners;
  for (const PlanClip& clip : clips.clips) {
    owners.insert(clip.role);
    if (!muted(clips, clip.role)) programme = std::max(programme, clip.start + clip.len);
  }

  std::vector<StemJob> jobs;
  // The bed has to stay the first job: its length replaces the programme before another stem is
  // rendered against it.
  if (bed) jobs.push_back({StemKind::Bed, {}, stem_plan(plan, std::nullopt, true)});
  jobs.push_back({StemKind::Dialogue, {}, stem_plan(plan, std::nullopt, false)});
  for (const PlanRole& role : clips.roles) {
    if (role.mute || !owners.contains(role.id)) continue;
    jobs.push_back({StemKind::Role, role.id, stem_plan(plan, role.id, false)});
  }

  PremasterStems out;
  const double count = static_cast<double>(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const StemJob& job = jobs[i];
    const std::string name = stem_file(job, targets.names);
    auto writer = create_float_wav(targets.folder / name, targets.channels);
    if (!writer) return Unexpected(std::move(writer).error());
    // Noted before rendering, so after a failure the caller's list also holds the unfinished file.
    targets.created.push_back(name);
    const double before = static_cast<double>(i);
    // Lives outside the condition because the sink reference below may point into it for the whole
    // render.
    std::optional<TicketSink> ticketed;
    if (ticket) ticketed.emplace(*writer, *ticket);
    ByteSink& sink = ticketed ? static_cast<ByteSink&>(*ticketed) : *writer;
    // Only the bed stem gets the reader. Halfway through the third of four stems the progress is
    // (2 + 0.5) / 4 = 0.625.
    auto rendered = render_mix(job.plan.clips, processed, job.kind == StemKind::Bed ? bed : nullptr,
                               programme, sink, [&](double x) { progress((before + x) / count); });
    if (!rendered) return Unexpected(ticket ? ticket->failure(std::move(rendered).error()) : std::move(rendered).error());
    // From here on the programme is what the bed really gave; the stems that follow must match it
    // to the sample or they would not add up to the mix.
    if (job.kind == StemKind::Bed) {
      programme = *rendered;
    } else if (*rendered != programme) {
      return Unexpected(error_internal("stem of " + std::to_string(*rendered) +
                                       " samples, the programme has " + std::to_string(programme)));
    }
    // Consumes the writer; its summary is what the manifest entry later takes the peak from.
    auto summary = std::move(*writer).finish();
    if (!summary) return Unexpected(std::move(summary).error());
    out.stems.push_back({job.kind, job.role, std::move(*summary)});
  }
  out.frames = static_cast<std::uint64_t>(programme);
  return out;
}

// Pairs by index, so the created list must begin with the stems' files in rendering order. Extra
// names at its end are left out by the shorter count.
Json stem_file_entries(const std::vector<PremasterStem>& stems,
                       const std::vector<std::string>& created, const RoleNames& names) {
  Json entries = Json::array();
  for (std::size_t i = 0; i < std::min(stems.size(), created.size()); ++i) {
    const PremasterStem& stem = stems[i];
    Json role = nullptr;
    if (stem.kind == StemKind::Role) {
      const auto named = names.find(stem.role);
      role = Json{{"id", stem.role},
                  {"name", named == names.end() ? Json(nullptr) : Json(named->second)}};
    }
    // A summary that is no object, or has no peak, gives a null peak instead of a failure.
    const Json* peak = stem.summary.is_object() ? json_member(stem.summary, "peak") : nullptr;
    entries.push_back(Json{{"file", created[i]},
                           {"kind", kind_text(stem.kind)},
                           {"role", std::move(role)},
                           {"peak", peak ? *peak : Json(nullptr)}});
  }
  return entries;
}

}  // namespace dubdesk

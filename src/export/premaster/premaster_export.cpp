/*
 * Renders a project's mix as separate stem files into a staging folder and hands that folder to
 * the commit. The plan and destination are settled first, then the stems are rendered, the
 * separated originals decoded when they may be delivered, and the manifest written last from the
 * collected file entries. The frame count of the rendered stems sets the length of the originals
 * and the figures in the manifest. One ticket accompanies the render, the decoding and the final
 * check before the commit, so a cancel can stop the work at several points.
 */
#include "export/premaster/premaster_export.hpp"

#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "core/file_names.hpp"
#include "core/files.hpp"
#include "core/json/json_member.hpp"
#include "core/temp_names.hpp"
#include "export/bed_decoders.hpp"
#include "export/export_folders.hpp"
#include "export/export_source.hpp"
#include "export/mix_file.hpp"
#include "export/mix_render_plan.hpp"
#include "export/premaster/premaster_commit.hpp"
#include "export/premaster/premaster_manifest.hpp"
#include "export/premaster/premaster_stems.hpp"
#include "export/premaster/stem_decode.hpp"
#include "library/killed_runs.hpp"
#include "stems/stems_record.hpp"
#include "timecode/film_rate.hpp"
#include "timecode/timecode.hpp"

namespace dubdesk {

namespace fs = std::filesystem;

namespace {

struct Original {
  const char* delivered;
  const char* decoded;  // in the project's "stems" folder
};

// The delivered names must keep the "original-" prefix and a four-character extension: the kind is
// cut from the name, and the manifest finds the originals by that prefix.
constexpr Original kOriginals[] = {
    {"original-music.wav", "original-music.flac"},
    {"original-effects.wav", "original-effects.flac"},
};

// Decodes each original into its file of the programme's length: their manifest entries.
Result<Json> decode_originals(const fs::path& tool, const fs::path& project, const fs::path& staging,
                              std::uint16_t channels, std::uint64_t frames, const JobTicket& ticket) {
  Json entries = Json::array();
  for (const Original& original : kOriginals) {
    // Asked before each file, so a cancel does not start the next decode.
    if (auto live = ticket.check(); !live) return Unexpected(std::move(live).error());
    auto writer = create_float_wav(staging / original.delivered, channels);
    if (!writer) return Unexpected(std::move(writer).error());
    // The frame count comes from the rendered stems, which gives the originals the same length as
    // the other files.
    if (auto decoded = decode_stem_f32(tool, project / "stems" / original.decoded, channels == 2,
                                       frames, *writer);
        !decoded) {
      return Unexpected(std::move(decoded).error());
    }
    // Finishing consumes the writer and yields the summary from which the peak is read.
    auto summary = std::move(*writer).finish();
    if (!summary) return Unexpected(std::move(summary).error());
    const std::string file = original.delivered;
    const Json* peak = json_member(*summary, "peak");
    entries.push_back(Json{{"file", file},
                           {"kind", file.substr(0, file.size() - 4)},
                           {"role", nullptr},
                           {"peak", peak ? *peak : Json(nullptr)}});
  }
  return entries;
}

std::uint64_t count_kind(const Json& files, std::string_view kind) {
  std::uint64_t count = 0;
  // The comparison adds 0 or 1; an entry without a text "kind" never matches.
  for (const Json& file : files) count += json_text_member(file, "kind") == std::optional<std::string>(kind);
  return count;
}

}  // namespace

void report_premaster_progress(Job& job, double fraction) { job.report("stems", fraction); }

namespace {

Result<Json> premaster_export_body(Studio& studio, const Catalogue& catalogue, Emitter& emitter,
                                   const JobTicket& ticket, const std::string& id, const fs::path& parent) {
  auto source = open_export_source(studio, catalogue, id, false);
  if (!source) return Unexpected(std::move(source).error());
  const fs::path& folder = source->folder;
  const fs::path& tool = source->tool;
  const MixRenderPlan& plan = source->plan;
  const RoleNames names = script_role_names(source->bundle.script);
  const std::string timecode = format_timecode(read_film_rate(source->bundle.film), 0);
  // Refused before the parent folder is created, so a project without clips leaves nothing on
  // disk.
  if (plan.clips.clips.empty()) return Unexpected(error_new(ErrorCode::DeliveryNotProcessed));

  std::error_code ec;
  fs::create_directories(parent, ec);
  if (auto made = folder_error(ec, parent); !made) return Unexpected(std::move(made).error());
  if (auto outside = outside_project(parent, folder); !outside) {
    return Unexpected(std::move(outside).error());
  }
  const std::string name = id + "-stems";
  const fs::path destination = parent / name;
  // The parent is remembered before the staging folder is made in it, and the sweep of dead
  // leftovers also comes before this run's own folder exists.
  remember_temp_folder(temp_folders_file(studio), parent);
  sweep_dead_temps(parent);
  const fs::path staging_path = parent / temp_name(name + ".export");
  // An early refusal that spares the user a whole render; the commit repeats the test because the
  // folder may change meanwhile.
  if (auto free = premaster_destination_free(destination); !free) return Unexpected(std::move(free).error());
  // Clears anything left under the same name, so that old files cannot end up in this delivery.
  fs::remove_all(staging_path, ec);
  fs::create_directories(staging_path / "roles", ec);
  if (auto made = folder_error(ec, staging_path); !made) return Unexpected(std::move(made).error());
  // From here on every return removes the staging folder. After a successful commit the path has
  // moved away and there is nothing left at it.
  const PremasterStaging staging(staging_path);

  Job job(emitter, id, "export", ticket);
  // The separation as the commit will compare it, read before any decoder starts.
  const std::optional<StemsRecord> separation = read_stems_record(folder);
  auto decoders = open_stem_decoders(studio.ffmpeg, folder, plan);
  if (!decoders) return Unexpected(std::move(decoders).error());
  const Json withheld = originals_withheld(plan);
  // One channel for a mono layout, two for any other; stems, originals and manifest follow the
  // same rule.
  const std::uint16_t channels = plan.clips.layout == Layout::Mono ? 1 : 2;

  // The targets must outlive the render, since the list of created files in them is read
  // afterwards to build the file entries.
  StemTargets targets{names, staging_path, channels, {}};
  // Without bed decoders the renderer gets a null reader. The render fills the first 95 per cent
  // of the progress, so half the mix is reported as 0.475.
  auto stems = render_premaster_stems(
      plan, folder / "processed", *decoders ? (*decoders)->reader.get() : nullptr,
      duration_samples(plan), targets, [&job](double x) { report_premaster_progress(job, 0.95 * x); }, &ticket);
  // The decoders are waited for before the render's result is examined, so they are reaped after a
  // failed render too. A render error takes precedence; the bed error is reported only when the
  // stems themselves succeeded.
  if (*decoders) {
    auto taken = std::move(**decoders);
    decoders->reset();
    const bool bed_ok = wait_decoders(std::move(taken));
    if (stems && !bed_ok) return Unexpected(error_new(ErrorCode::MixBedUnreadable));
  }
  if (!stems) return Unexpected(std::move(stems).error());

  Json files = stem_file_entries(stems->stems, targets.created, names);
  std::uint64_t originals = 0;
  // Null means nothing stands in the way of the originals; any text is the reason they are left
  // out, and it goes into both the manifest and the answer.
  if (withheld.is_null()) {
    job.report("originals", 0.95);
    auto decoded = decode_originals(tool, folder, staging_path, channels, stems->frames, ticket);
    if (!decoded) return Unexpected(std::move(decoded).error());
    originals = decoded->size();
    for (Json& entry : *decoded) files.push_back(std::move(entry));
  }
  // Built after the originals were appended, so that the manifest lists every delivered file.
  const Json manifest = premaster_manifest_value(
      {id, plan, stems->frames, timecode, files, withheld, separation});
  if (auto written = write_json_pretty(staging_path / "manifest.json", manifest); !written) {
    return Unexpected(std::move(written).error());
  }
  report_premaster_progress(job, 0.97);
  // Up to here a cancel leaves an earlier delivery of the same name as it was.
  if (auto live = ticket.check(); !live) return Unexpected(std::move(live).error());

  // The swap refers to the plan held by the opened source instead of copying it, so the source has
  // to stay alive until the commit returns. The originals flag makes the commit compare the stems
  // record as well.
  const PremasterSwap swap{studio, catalogue, folder,      plan,        originals > 0, separation,
                           parent, name,      destination, staging_path};
  if (auto committed = commit_premaster(folder, swap); !committed) {
    return Unexpected(std::move(committed).error());
  }
  report_premaster_progress(job, 1);

  Json result = Json::object();
  result["dir"] = destination.string();
  result["roles"] = count_kind(files, "role");
  // The bed is reported by the file entries actually made, not by what the plan intended.
  result["bed"] = count_kind(files, "bed") > 0;
  // The number of original files, which is 0 when they were withheld and 2 otherwise.
  result["originals"] = originals;
  result["withheld"] = withheld;
  result["seconds"] = manifest.contains("seconds") ? manifest["seconds"] : Json(nullptr);
  result["fingerprint"] = plan.clips.fingerprint;
  return result;
}

}  // namespace

Result<Json> premaster_export(Studio& studio, const Catalogue& catalogue, Emitter& emitter,
                              const JobTicket& ticket, const std::string& id, const fs::path& parent) {
  auto exported = premaster_export_body(studio, catalogue, emitter, ticket, id, parent);
  // Every failure of the body passes through the ticket, which gives the error that is finally
  // answered.
  if (!exported) return Unexpected(ticket.failure(std::move(exported).error()));
  return exported;
}

Result<Json> export_premaster(Studio& studio, const Catalogue& catalogue, Dialogs& dialogs,
                              Emitter& emitter, const JobTicket& ticket, const std::string& id,
                              std::string title) {
  auto checked = check_dialog_title(std::move(title));
  if (!checked) return Unexpected(std::move(checked).error());
  const auto chosen =
      dialogs.pick_folder(DialogRequest{std::move(*checked), {}, project_origin_folder(studio, id), {}});
  // A closed dialog is no failure: it ends here, before any export work or job event.
  if (!chosen) return Json(nullptr);
  return premaster_export(studio, catalogue, emitter, ticket, id, *chosen);
}

}  // namespace dubdesk

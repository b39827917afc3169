/*
 * Packs chosen roles of a project into one file in two phases. The first reads the project and
 * asks where to save; the second resolves the folder again, takes the project's claim and rereads
 * script and record, since they may have changed while the dialog was open. The manifest is
 * validated before the target is created, then manifest, script, film, session and the optional
 * picture are added and the package is finished. The picture's scratch file has to exist until
 * that finish, which is when it is read.
 */
#include "exchange/roles_package.hpp"

#include <array>
#include <cmath>
#include <filesystem>
#include <string_view>
#include <utility>

#include "core/files.hpp"
#include "core/job/job.hpp"
#include "core/time_stamp.hpp"
#include "exchange/open_roles_package.hpp"
#include "exchange/package_dialog.hpp"
#include "exchange/project_uid.hpp"
#include "exchange/proxy_picture.hpp"
#include "exchange/roles_selection.hpp"
#include "library/project_record.hpp"
#include "package/package_file_name.hpp"
#include "package/package_writer.hpp"
#include "process/scratch_files.hpp"
#include "project/project_claim.hpp"
#include "project/project_dir.hpp"
#include "session/project_bundle.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

// An allow-list: a film setting not named here stays behind. The array size goes with the list, as
// a size larger than the list would leave empty keys at its end.
constexpr std::array<std::string_view, 13> kFilmKeys = {
    "fps",         "rate",          "timecode",     "timeDisplay", "frames",
    "width",       "height",        "aspect",       "voiceLufs",   "voiceLevelSet",
    "masterGainDb", "bedLufs",      "spoken"};

// The outer result carries read failures and the inner optional an absent record; both become
// errors here, so callers hold a project or an error.
Result<Project> read_existing_project(const fs::path& folder) {
  auto project = read_project(folder / "project.json");
  if (!project) return Unexpected(std::move(project).error());
  if (!*project) {
    return Unexpected(error_new(ErrorCode::ProjectFileMissing).with_string("file", "project.json"));
  }
  return std::move(**project);
}

// An absent pre-roll passes, and so do 0 and 60 themselves; 60.5, NaN and the infinities are
// refused.
Status check_preroll(const std::optional<double>& preroll) {
  if (preroll && !(std::isfinite(*preroll) && *preroll >= 0 && *preroll <= 60)) {
    return Unexpected(error_invalid("pre-roll is 0 to 60 s"));
  }
  return {};
}

// The first phase: the package's path, none when the dialog is cancelled.
Result<std::optional<fs::path>> choose_target(AppHandle& app, Studio& studio, const std::string& id,
                                              const RolesOptions& options, std::string title) {
  auto folder = project_dir(studio, id);
  if (!folder) return Unexpected(std::move(folder).error());
  auto project = read_existing_project(*folder);
  if (!project) return Unexpected(std::move(project).error());
  auto script = read_json_file(*folder / "script.json");
  if (!script) return Unexpected(std::move(script).error());
  // An absent script becomes null, in which select_roles finds no role, so the request fails
  // before a dialog opens. This selection only gives the role names for the suggested file name;
  // the packed one is made later.
  auto selection = select_roles(script->value_or(Json(nullptr)), options.roles);
  if (!selection) return Unexpected(std::move(selection).error());
  return save_package_dialog(
      app.dialogs, std::move(title),
      package_file_name(project->title + " \u00B7 " + join_role_names(selection->roles)));
}

// Makes the proxy of the project's picture in the package's folder and adds it; the
// scratch files stay until the package is finished, when the writer reads the picture.
Status add_proxy(PackageWriter& writer, ScratchFiles& scratch, const Studio& studio,
                 const fs::path& project, const fs::path& target, bool bed, Job& job) {
  // A bare file name has an empty parent path, so the current folder stands in for it.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  auto reserved = create_temp_file(folder, "proxy");
  if (!reserved) {
    return Unexpected(error_new(ErrorCode::FolderUnwritable)
                          .with_string("folder", folder.string())
                          .with_detail(reserved.error()));
  }
  // Only the path is needed from here on: the picture takes the reserved name with its extension
  // changed to .mp4.
  reserved->file.reset();
  scratch.add(reserved->path);
  fs::path picture = reserved->path;
  picture.replace_extension(".mp4");
  // Registered before the encoder runs, so a half-written picture of a failed encode is covered
  // too.
  scratch.add(picture);
  if (!studio.ffmpeg) return Unexpected(studio.ffmpeg.error());
  // Borrows the job, which outlives the encode. Halfway through the film the event is "proxy"
  // 0.475, and the "pack" 0.95 sent afterwards continues from where the proxy ends.
  const ProgressSink report_export_stage = [&job](std::string_view stage, double done) {
    job.send(stage, done);
  };
  if (auto made = make_proxy_picture(*studio.ffmpeg, project / "picture.mp4", picture, bed,
                                     report_export_stage);
      !made) {
    return made;
  }
  job.send("pack", 0.95);
  return add_file_member(writer, "picture.mp4", picture);
}

}  // namespace

// Yields an object even when the film is none: the settings are then missing, but "hasBed", "ai"
// and "built" are still written.
Json package_film(const Json& film, bool picture, bool bed) {
  Json out = Json::object();
  for (std::string_view key : kFilmKeys) {
    if (!film.is_object()) break;
    const auto found = film.find(std::string(key));
    if (found != film.end() && !found->is_null()) out[std::string(key)] = *found;
  }
  // Overwrites the size copied above. With a picture the film's own size stays, not the proxy's: a
  // 1920 × 1080 film keeps those numbers beside a 960 × 540 proxy.
  if (!picture) {
    out["width"] = 0;
    out["height"] = 0;
  }
  out["hasBed"] = bed;
  out["ai"] = Json::array();
  out["built"] = utc_timestamp();
  return out;
}

Json package_session(const Json& session) {
  Json fx(nullptr);
  if (session.is_object()) {
    // Only an object counts as a voice chain; an "fx" of another type travels as null, like a
    // missing one.
    const auto found = session.find("fx");
    if (found != session.end() && found->is_object()) fx = *found;
  }
  return Json{{"lines", Json::object()}, {"takes", Json::object()}, {"fx", std::move(fx)}};
}

Result<Json> exchange_roles_out(AppHandle& app, Studio& studio, const std::string& id,
                                const RolesOptions& options, std::string title) {
  auto target = choose_target(app, studio, id, options, std::move(title));
  if (!target) return Unexpected(std::move(target).error());
  // Cancelled: at this point no claim is held and no package has been started.
  if (!*target) return Json(nullptr);

  auto folder = project_dir(studio, id);
  if (!folder) return Unexpected(std::move(folder).error());
  // Held in a local until the function returns, so the reads below and the packing both happen
  // under it.
  auto claim = claim_project(studio, id);
  if (!claim) return Unexpected(std::move(claim).error());
  if (auto preroll = check_preroll(options.preroll); !preroll) return Unexpected(std::move(preroll).error());
  auto bundle = load_project_bundle(*folder);
  if (!bundle) return Unexpected(std::move(bundle).error());
  // Selected again from the script read under the claim; a role or line removed during the dialog
  // is an error or left out here, while the file name keeps the earlier role names.
  auto selection = select_roles(bundle->script, options.roles);
  if (!selection) return Unexpected(std::move(selection).error());
  auto project = read_existing_project(*folder);
  if (!project) return Unexpected(std::move(project).error());
  auto uid = project_uid(*folder);
  if (!uid) return Unexpected(std::move(uid).error());

  // The flags tell what is packed, not what was asked for: a wanted picture without a picture.mp4
  // is dropped with no error. The bed travels as the picture's sound, so it needs the picture as
  // well as a bed of kind Me.
  const bool picture = options.picture && is_existing_file(*folder / "picture.mp4");
  const bool bed = picture && options.bed && bundle->mix.bed.kind == BedKind::Me;
  Manifest manifest;
  manifest.format = 1;
  manifest.kind = PackageKind::Roles;
  manifest.created = utc_timestamp();
  manifest.source = {id, *uid, project->title};
  manifest.roles = selection->roles;
  manifest.lines = selection->lines;
  manifest.preroll = options.preroll;
  manifest.picture = picture;
  manifest.bed = bed;
  // Checked before create_package, so a manifest that fails leaves no package begun.
  if (auto valid = validate_manifest(manifest); !valid) return Unexpected(std::move(valid).error());

  const JobCounter uncancelled;  // packing cannot be cancelled
  Job job(app.emitter, id, "export", uncancelled.join());
  ScratchFiles scratch;  // declared before the writer, so it goes after it
  auto writer = create_package(**target);
  if (!writer) return Unexpected(std::move(writer).error());
  // The lambda lets the first failing member end the sequence, with one place to turn it into the
  // function's error.
  const Status added = [&]() -> Status {
    if (auto done = add_manifest_member(*writer, manifest); !done) return done;
    if (auto done = add_json_member(*writer, "script.json", selection->script); !done) return done;
    if (auto done = add_json_member(*writer, "film.json", package_film(bundle->film, picture, bed));
        !done) {
      return done;
    }
    return add_json_member(*writer, "session.json", package_session(bundle->session));
  }();
  if (!added) return Unexpected(added.error());
  if (picture) {
    if (auto added = add_proxy(*writer, scratch, studio, *folder, **target, bed, job); !added) {
      return Unexpected(std::move(added).error());
    }
  }
  // The picture is read during this call, while the scratch files and the claim are still held.
  // The final event follows only when it succeeds.
  if (auto finished = finish_package(*writer); !finished) return Unexpected(std::move(finished).error());
  job.send("pack", 1.0);
  return Json{{"file", file_name_text(**target)},
              {"lines", manifest.lines.size()},
              {"roles", manifest.roles.size()},
              {"picture", picture},
              {"bed", bed}};
}

}  // namespace dubdesk

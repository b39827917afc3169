/*
 * Builds a new library project from a roles package chosen by the user. exchange_open opens the
 * package, refuses the takes kind and has read_roles_content load and check the documents while
 * nothing has been written yet. Only then does it create a staging folder, extract the picture if
 * there is one and let write_roles_project add the Json documents. Committing the staging folder
 * under the new id is the last step that can fail.
 */
#include "exchange/open_roles_package.hpp"

#include <cmath>
#include <filesystem>
#include <utility>

#include "core/files.hpp"
#include "core/job/job.hpp"
#include "core/json/script_line_ids.hpp"
#include "core/time_stamp.hpp"
#include "core/utf8_text.hpp"
#include "import/import_jobs.hpp"
#include "library/project_record.hpp"
#include "mix/mix_document.hpp"
#include "package/manifest_json.hpp"
#include "package/package_reader.hpp"
#include "project/film_settings.hpp"
#include "project/project_id.hpp"
#include "project/staging.hpp"
#include "session/script_checks.hpp"
#include "session/session_checks.hpp"
#include "session/session_document.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kMaxTitleChars = 120;

// What the package holds besides its manifest, read and checked before the library is
// touched.
struct RolesContent {
  Json script;
  Json film;  // the settings kept from the package's film.json
  // Empty when the session has no "fx" object.
  std::optional<Json> fx;
};

// The order is needed: the film settings give the frame count that the script is validated
// against, and the script must be valid before its line ids are compared with the manifest.
Result<RolesContent> read_roles_content(const OpenedPackage& package) {
  auto script = read_json_member(package, "script.json");
  if (!script) return Unexpected(std::move(script).error());
  auto film_document = read_json_member(package, "film.json");
  if (!film_document) return Unexpected(std::move(film_document).error());
  auto film = outside_film_settings(*film_document);
  if (!film) {
    return Unexpected(package_corrupt(film.error() == FilmFault::NoFpsOrFrames
                                          ? "film.json: no fps or frames"
                                          : "film.json: bad clock or voice level"));
  }
  // Read without a further check, because outside_film_settings has already refused a film lacking
  // fps or frames.
  const std::uint64_t frames = (*film)["frames"].get<std::uint64_t>();
  if (auto valid = validate_script(*script, true, frames); !valid) {
    return Unexpected(std::move(valid).error());
  }
  // Equal counts and every manifest id found in the script together mean the same lines on both
  // sides, as long as manifest ids are distinct. A script with lines a, b, c against a manifest
  // with a, b fails on 3 against 2. The order of the lines is not compared.
  const auto ids = script_line_ids(*script);
  bool same = ids.size() == package.manifest.lines.size();
  for (const ManifestLine& line : package.manifest.lines) same = same && ids.contains(line.id);
  if (!same) return Unexpected(package_corrupt("script.json differs from the manifest"));

  auto session_bytes = read_member(package, "session.json", kJsonMemberCap);
  if (!session_bytes) return Unexpected(std::move(session_bytes).error());
  auto session = parse_optional_json(*session_bytes);
  if (!session) return Unexpected(std::move(session).error());
  std::optional<Json> fx;
  // Only fx is taken over from the session; its other fields are dropped. A missing session, one
  // that is not an object or an fx of another type leaves fx empty and is no error.
  if (*session && (*session)->is_object()) {
    const auto found = (*session)->find("fx");
    if (found != (*session)->end() && found->is_object()) fx = *found;
  }
  return RolesContent{std::move(*script), std::move(*film), std::move(fx)};
}

// The mix every project opened from a roles package starts with.
Mix roles_mix(const Manifest& manifest) {
  Mix mix;
  mix.layout = manifest.picture ? Layout::Stereo : Layout::Mono;
  // A bed needs a picture: with manifest.bed set but no picture, the kind is None and the layout
  // Mono. write_roles_project applies the same condition to hasBed, and the two must agree.
  mix.bed.kind = manifest.picture && manifest.bed ? BedKind::Me : BedKind::None;
  mix.bed.duck = Duck{false, 20, 200, 150, 500, DuckBand::Speech};
  return mix;
}

// Writes the project's documents into the staging folder, in their order.
Status write_roles_project(const fs::path& folder, const OpenedPackage& package,
                           RolesContent content, const std::string& id,
                           const std::string& title, const std::string& package_name) {
  const Manifest& manifest = package.manifest;
  content.film["hasBed"] = manifest.picture && manifest.bed;
  content.film["built"] = utc_timestamp();
  if (auto written = write_json_pretty(folder / "film.json", content.film); !written) return written;
  // The script takes the new project's title, so script.json and project.json carry the same one.
  content.script["title"] = title;
  if (auto written = write_json_pretty(folder / "script.json", content.script); !written) {
    return written;
  }
  Session session;
  session.fx = std::move(content.fx);
  session.preroll = manifest.preroll;
  // The session is assembled afresh and checked before it is written, against the ids of the
  // script just saved.
  if (auto valid = validate_session(session, script_line_ids(content.script), folder / "takes");
      !valid) {
    return valid;
  }
  if (auto written = write_session_json(folder / "session.json", session); !written) return written;
  if (auto written = write_mix(folder / "mix.json", roles_mix(manifest)); !written) return written;
  Project project;
  project.id = id;
  project.title = title;
  project.kind = manifest.picture ? "video" : "audio";
  project.created = utc_timestamp();
  // The file name of the picked package, without its folder.
  project.source = package_name;
  if (auto written = write_project_json(folder / "project.json", project); !written) {
    return written;
  }
  // The manifest stays with the project as exchange.json, which keeps the roles and the source's
  // uid after the package is gone.
  return write_manifest_file(folder / "exchange.json", manifest);
}

}  // namespace

std::string join_role_names(const std::vector<ManifestRole>& roles) {
  std::vector<std::string> names;
  names.reserve(roles.size());
  for (const ManifestRole& role : roles) names.emplace_back(trim_white_space(role.name));
  return join_texts(names, ", ");
}

// A source title " Pilot " with the roles "Anna" and "Ben" gives "Pilot · Anna, Ben". The cut
// counts characters, not bytes, and falls at the end, so a long role list loses its last names
// first.
std::string roles_project_title(const Manifest& manifest) {
  const std::string whole = std::string(trim_white_space(manifest.source.title)) + " \u00B7 " +
                            join_role_names(manifest.roles);
  return std::string(first_chars(whole, kMaxTitleChars));
}

Result<std::optional<Json>> exchange_open(AppHandle& app, const Studio& studio, std::string title) {
  auto checked = check_dialog_title(std::move(title));
  if (!checked) return Unexpected(std::move(checked).error());
  const auto picked = app.dialogs.pick_file(
      DialogRequest{std::move(*checked), {FileFilter{"Halvorne Dubdesk", {"dubdesk"}}}, {}, {}});
  if (!picked) return std::nullopt;

  auto package = open_package(*picked);
  if (!package) return Unexpected(std::move(package).error());
  const Manifest& manifest = package->manifest;
  // Refused before any other member is read, with the source title for the message.
  if (manifest.kind == PackageKind::Takes) {
    return Unexpected(
        error_new(ErrorCode::ExchangeTakesPackage).with_string("title", manifest.source.title));
  }
  // Has to come before create_staging_folder, so that a bad document is refused without anything
  // on disk to undo.
  auto content = read_roles_content(*package);
  if (!content) return Unexpected(std::move(content).error());

  const std::string project_title = roles_project_title(manifest);
  // The id is made from the full project title, and the same id goes into project.json and into
  // the commit below.
  const std::string id = new_project_id(studio, project_title);
  auto staging = create_staging_folder(studio);
  if (!staging) return Unexpected(std::move(staging).error());

  // The open cannot be cancelled: its ticket never goes stale.
  const JobCounter uncancelled;
  Job job(app.emitter, "", std::string(kImportJob), uncancelled.join());
  job.send("copy", 0);
  if (manifest.picture) {
    auto extracted = extract_picture(*package, staging->path() / "picture.mp4");
    if (!extracted) return Unexpected(std::move(extracted).error());
    // A successful call that yields false means the package has no such member, although its
    // manifest promises a picture.
    if (!*extracted) return Unexpected(package_corrupt("no picture.mp4"));
  }
  // Sent for packages without a picture as well, so listeners see the same steps in both cases.
  job.send("copy", 0.9);
  if (auto written = write_roles_project(staging->path(), *package, std::move(*content), id,
                                         project_title, file_name_text(*picked));
      !written) {
    return Unexpected(std::move(written).error());
  }
  job.send("finish", 1);
  // The staging folder is moved from here, so every document must have been written by now.
  if (auto committed = commit_staging_folder(studio, std::move(*staging), id); !committed) {
    return Unexpected(std::move(committed).error());
  }
  // JSON has no form for infinity or NaN, so such a pre-roll is reported as null, like a missing
  // one.
  const bool preroll = manifest.preroll && std::isfinite(*manifest.preroll);
  return std::optional<Json>(
      Json{{"id", id}, {"preroll", preroll ? Json(*manifest.preroll) : Json(nullptr)}});
}

}  // namespace dubdesk

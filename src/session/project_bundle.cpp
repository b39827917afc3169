/*
 * Loads a project's documents into one ProjectBundle, checking the session and the mix against the
 * script on the way. The public entry takes the lock and hands over to the locked variant, which
 * reads project, script, film, cues and session before the mix, because the later checks need the
 * earlier documents. The parsed values are moved into the bundle at the end, after the frame rate
 * and the cue keys have been derived from them.
 */
#include "session/project_bundle.hpp"

#include <system_error>
#include <utility>

#include "core/files.hpp"
#include "core/json/script_line_ids.hpp"
#include "mix/mix_checks.hpp"
#include "process/cue_keys.hpp"
#include "process/voice_recipe.hpp"
#include "project/project_lock.hpp"
#include "session/session_checks.hpp"
#include "session/session_document.hpp"

namespace dubdesk {

namespace {

// A document that must exist: "project.fileMissing" with its name when it does not.
Result<Json> read_required(const std::filesystem::path& path) {
  auto value = read_json_file(path);
  if (!value) return Unexpected(std::move(value.error()));
  if (!*value) {
    return Unexpected(
        error_new(ErrorCode::ProjectFileMissing).with_string("file", file_name_text(path)));
  }
  return std::move(**value);
}

// Only an absent file yields the fallback. A file that fails to be read or parsed returns its
// error, so a damaged film.json stops the load instead of passing for a project without one.
Result<Json> read_or(const std::filesystem::path& path, Json fallback) {
  auto value = read_json_file(path);
  if (!value) return Unexpected(std::move(value.error()));
  return *value ? std::move(**value) : std::move(fallback);
}

std::string text_member(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The number under "fps" when the document is an object holding one.
}  // namespace

Result<ProjectBundle> load_project_bundle(const std::filesystem::path& folder) {
  auto lock = lock_project(folder);
  if (!lock) return Unexpected(std::move(lock.error()));
  return load_project_bundle_locked(folder);
}

Result<ProjectBundle> load_project_bundle_locked(const std::filesystem::path& folder) {
  auto project = read_required(folder / "project.json");
  if (!project) return Unexpected(std::move(project.error()));
  auto script = read_required(folder / "script.json");
  if (!script) return Unexpected(std::move(script.error()));
  auto film = read_or(folder / "film.json", Json::object());
  if (!film) return Unexpected(std::move(film.error()));
  auto cues = read_or(folder / "processed" / "cues.json", Json{{"cues", Json::array()}});
  if (!cues) return Unexpected(std::move(cues.error()));
  auto stored = read_session(folder / "session.json");
  if (!stored) return Unexpected(std::move(stored.error()));
  // A project without session.json goes on with a default Session, which passes through the same
  // check as a stored one.
  Session session = *stored ? std::move(**stored) : Session{};
  if (auto checked = validate_session(session, script_line_ids(*script), folder / "takes");
      !checked) {
    return Unexpected(std::move(checked.error()));
  }
  auto mix = load_mix(folder, *project, *film, *script);
  if (!mix) return Unexpected(std::move(mix.error()));

  ProjectBundle bundle;
  bundle.kind = text_member(*project, "kind");
  bundle.mix = std::move(*mix);
  bundle.session = session_to_value(session);
  bundle.fps = film_fps(*film, *script);
  // The keys are computed from bundle.session, so the session must be converted first. Script and
  // film are moved only after this call, since a moved-from value may no longer hold its content.
  bundle.cue_keys = cue_input_keys(folder, *script, bundle.session, *film);
  bundle.script = std::move(*script);
  bundle.film = std::move(*film);
  bundle.cues = std::move(*cues);
  return bundle;
}

Result<Mix> load_mix(const std::filesystem::path& folder, const Json& project, const Json& film,
                     const Json& script) {
  auto text = read_file_bytes(folder / "mix.json");
  if (!text) return Unexpected(std::move(text.error()));
  // symlink_status does not follow links, so a picture.mp4 that is a link counts as no picture and
  // gives Mono. A failed status query ends the same way, as ec is not looked at.
  if (!*text) {
    std::error_code ec;
    const bool picture = std::filesystem::is_regular_file(
        std::filesystem::symlink_status(folder / "picture.mp4", ec));
    return default_mix(text_member(project, "kind"), film, picture ? Layout::Stereo : Layout::Mono);
  }
  auto mix = parse_mix(**text);
  if (!mix) {
    return Unexpected(
        error_new(ErrorCode::FileCorrupt).with_string("file", "mix.json").with_detail(mix.error()));
  }
  // Text that cannot be parsed is reported above as a corrupt mix.json, whereas a mix that parses
  // but does not fit the script returns the check's own error.
  if (auto checked = check_mix(*mix, script); !checked) return Unexpected(checked.error());
  return std::move(*mix);
}

std::unordered_map<std::string, std::string> cue_input_keys(const std::filesystem::path& folder,
                                                            const Json& script, const Json& session,
                                                            const Json& film) {
  std::unordered_map<std::string, std::string> keys;
  // A session that is no object, or has no "fx" member, hands a null to migrate_recipe.
  const auto fx = session.is_object() ? session.find("fx") : session.end();
  const Recipe recipe = migrate_recipe(fx != session.end() ? *fx : Json());
  const CueContext context{session, recipe, folder, film_fps(film, script)};
  if (!script.is_object()) return keys;
  const auto lines = script.find("lines");
  if (lines == script.end() || !lines->is_array()) return keys;
  for (const Json& line : *lines) cue_inputs(context, line, keys);
  return keys;
}

}  // namespace dubdesk

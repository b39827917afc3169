/*
 * Opens a project as one JSON object. The task refuses a missing project.json or a newer format
 * before the steps that write to the folder, then read_documents settles a pending save and reads
 * script, session, mix and revision under one lock. With that lock released, it recovers processed
 * audio, makes a clock video if one is needed, and sweeps leftovers before listing the media. An
 * error in a loading step ends the open, while a failed silent picture only turns its flag false.
 */
#include "session/open_project.hpp"

#include <optional>
#include <system_error>
#include <utility>

#include "core/diagnostics.hpp"
#include "core/files.hpp"
#include "core/temp_names.hpp"
#include "core/json/script_line_ids.hpp"
#include "package/exchange_summary.hpp"
#include "library/processed_recovery.hpp"
#include "mix/mix_document.hpp"
#include "process/processed_cues.hpp"
#include "project/project_claim.hpp"
#include "project/project_dir.hpp"
#include "project/project_lock.hpp"
#include "session/open_project_backfill.hpp"
#include "session/open_project_clock.hpp"
#include "session/open_project_listing.hpp"
#include "session/open_project_original.hpp"
#include "session/pending_save.hpp"
#include "session/project_bundle.hpp"
#include "session/save_edit.hpp"
#include "session/session_checks.hpp"
#include "session/session_document.hpp"
#include "session/silent_picture.hpp"
#include "timecode/film_rate.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

namespace {

// A document that is written with a "format" from 2 up comes from a newer version.
bool is_newer_format(const Json& project) {
  if (!project.is_object()) return false;
  const auto format = project.find("format");
  if (format == project.end() || !format->is_number_integer()) return false;
  // An integer test also holds for unsigned values, so these are compared as unsigned first: 2^63
  // read as a signed number would turn negative and pass as an old format.
  if (format->is_number_unsigned()) return format->get<std::uint64_t>() >= 2;
  return format->get<std::int64_t>() >= 2;
}

// Stands in for an absent script.json: no lines, and the project's title as stored, or null when
// there is none.
Json default_script(const Json& project) {
  Json title = nullptr;
  if (project.is_object()) {
    if (const auto found = project.find("title"); found != project.end()) title = *found;
  }
  return Json{{"title", std::move(title)}, {"lines", Json::array()}};
}

// Links are not followed, so a link named picture.mp4 does not count as a picture even when it
// leads to a regular file.
bool is_file_entry(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

// Anything under that name counts, even a folder or a dangling link.
bool has_entry(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// What is read under the project's lock.
struct Documents {
  Json script;
  Json state;
  Mix mix;
  std::uint64_t rev = 0;
};

// The pending save is applied before any document is read, so all parts come from the same side of
// it. The script is read first because the session check needs its line ids and the mix is loaded
// against it. The lock is released on return.
Result<Documents> read_documents(const fs::path& folder, const Json& project, const Json& film) {
  auto held = lock_project(folder);
  if (!held) return Unexpected(std::move(held.error()));
  if (auto applied = apply_pending_save(folder); !applied) return Unexpected(applied.error());
  auto script = read_json_file(folder / "script.json");
  if (!script) return Unexpected(std::move(script.error()));
  Documents documents;
  // The outer result carries a read failure and the inner optional an absent file; only absence
  // leads to the default.
  documents.script = *script ? std::move(**script) : default_script(project);
  if (auto filled = backfill_take_text_keys(folder, documents.script); !filled) {
    return Unexpected(filled.error());
  }
  auto stored = read_session(folder / "session.json");
  if (!stored) return Unexpected(std::move(stored.error()));
  Session session = *stored ? std::move(**stored) : Session{};
  if (auto checked =
          validate_session(session, script_line_ids(documents.script), folder / "takes");
      !checked) {
    return Unexpected(checked.error());
  }
  // The state is built from the checked Session, not copied from the file's JSON; an absent
  // session.json gives the value of an empty Session.
  documents.state = session_to_value(session);
  auto mix = load_mix(folder, project, film, documents.script);
  if (!mix) return Unexpected(std::move(mix.error()));
  documents.mix = std::move(*mix);
  documents.rev = edit_revision(folder);
  return documents;
}

// A job that holds the project may be working in the folders a recovery would move, so
// the recovery waits for an open that finds the project free.
Status recover_when_free(Studio& studio, const std::string& id, const fs::path& folder) {
  // A claim that fails for whatever reason skips the recovery and still counts as success. A claim
  // that is won lasts until the recovery has returned.
  auto claim = claim_project(studio, id);
  if (!claim) return {};
  return recover_processed_folder(folder);
}

Status ensure_clock_video(const Studio& studio, const fs::path& folder, const Json& film,
                          const Json& script) {
  // The frame count is checked before FFmpeg, so a film without one is reported as an invalid
  // film.json even when FFmpeg is unavailable too.
  auto frames = film_frames(film);
  if (!frames) return Unexpected(std::move(frames.error()));
  if (!studio.ffmpeg) return Unexpected(studio.ffmpeg.error());
  return make_clock_video(*studio.ffmpeg, folder, film_fps(film, script), *frames);
}

// Whether the folder has its silent picture, made now when it is missing or older than the
// proxy. Without it the studio plays the proxy itself, so a failure only reaches the log.
bool has_silent_picture(const Studio& studio, const fs::path& folder) {
  if (!studio.ffmpeg) return false;
  auto made = ensure_silent_picture(*studio.ffmpeg, folder);
  if (!made) diagnostics("dubdesk::session")->warn("{}", error_text(made.error()));
  return made.has_value();
}

}  // namespace

// A null film, a missing count, -1 and 12.5 all end in the same error; 0 is accepted, as is a
// count stored as a signed integer.
Result<std::uint64_t> film_frames(const Json& film) {
  if (film.is_object()) {
    const auto frames = film.find("frames");
    if (frames != film.end() && frames->is_number_unsigned()) return frames->get<std::uint64_t>();
    if (frames != film.end() && frames->is_number_integer() && frames->get<std::int64_t>() >= 0) {
      return static_cast<std::uint64_t>(frames->get<std::int64_t>());
    }
  }
  return Unexpected(error_new(ErrorCode::ProjectFileInvalid)
                        .with_string("file", "film.json")
                        .with_detail("no frames"));
}

void fill_film_timecode(Json& film) {
  if (!film.is_object()) return;
  auto [rate, label] = timecode_json(read_film_rate(film));
  film["rate"] = std::move(rate);
  film["timecode"] = std::move(label);
}

Result<Json> open_project_task(Studio& studio, const std::string& id) {
  auto folder = project_dir(studio, id);
  if (!folder) return Unexpected(std::move(folder.error()));
  auto project = read_json_file(*folder / "project.json");
  if (!project) return Unexpected(std::move(project.error()));
  if (!*project) {
    return Unexpected(
        error_new(ErrorCode::ProjectFileMissing).with_string("file", "project.json"));
  }
  if (is_newer_format(**project)) return Unexpected(error_new(ErrorCode::ProjectNewer));
  auto film_file = read_json_file(*folder / "film.json");
  if (!film_file) return Unexpected(std::move(film_file.error()));
  Json film = *film_file ? std::move(**film_file) : Json(nullptr);

  auto documents = read_documents(*folder, **project, film);
  if (!documents) return Unexpected(std::move(documents.error()));

  // Only the copy in memory changes, and only after the mix was loaded from the film as stored. An
  // absent film.json stays null.
  fill_film_timecode(film);
  // This comes before the cues are read and the processed files listed, so both describe the
  // folder after any recovery.
  if (auto recovered = recover_when_free(studio, id, *folder); !recovered) {
    return Unexpected(recovered.error());
  }
  auto cues = read_cues(*folder);
  if (!cues) return Unexpected(std::move(cues.error()));
  const bool picture = is_file_entry(*folder / "picture.mp4");
  // A frame count is needed only on this path: a project with a picture or an existing clock.mp4
  // opens without one, while a project with neither fails here.
  if (!picture && !has_entry(*folder / "clock.mp4")) {
    if (auto made = ensure_clock_video(studio, *folder, film, documents->script); !made) {
      return Unexpected(made.error());
    }
  }
  // The keys are worked out before the script and state are moved into the reply; further down
  // they would be computed from emptied documents.
  const auto keys = cue_input_keys(*folder, documents->script, documents->state, film);

  Json opened = Json::object();
  opened["id"] = id;
  opened["project"] = std::move(**project);
  opened["script"] = std::move(documents->script);
  // The film is copied, not moved, because original_value() still reads it at the end.
  opened["film"] = film;
  opened["state"] = std::move(documents->state);
  opened["cues"] = *cues ? std::move(**cues) : Json(nullptr);
  opened["fresh"] = cue_keys_to_value(keys);
  opened["mix"] = mix_to_value(documents->mix);
  opened["rev"] = documents->rev;
  // Temporary files that a killed run left (of stores and renders in takes/, of document
  // writes beside the documents) go first.
  sweep_dead_temp_files(*folder);
  sweep_dead_temp_files(*folder / "takes");
  // And the work folders of exports and separations.
  sweep_dead_temps(*folder);
  sweep_dead_temps(*folder / "processed");
  opened["takes"] = list_wav_files(*folder / "takes");
  opened["trash"] = list_wav_files(*folder / "takes" / "trash");
  opened["processed"] = list_wav_files(*folder / "processed");
  opened["roomTone"] = room_tone_seconds(*folder);
  opened["picture"] = picture;
  // Without a picture the check is skipped, so no silent picture is attempted.
  opened["silentPicture"] = picture && has_silent_picture(studio, *folder);
  opened["exchange"] = project_exchange_info(*folder);
  opened["original"] = original_value(*folder, film);
  return opened;
}

}  // namespace dubdesk

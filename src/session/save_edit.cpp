/*
 * Saves an edit of script, session state and mix as one numbered step that can be finished after
 * an interruption. save_edit_task compares the caller's revision with edit.json, has prepare_edit
 * check the parts, stores the whole edit in session-pending.json, lets write_edit write the single
 * documents and then drops the pending file. apply_pending_save runs the same prepare_edit and
 * write_edit on a pending file left behind. The revision in edit.json is written last, so it marks
 * a completed save.
 */
#include "session/save_edit.hpp"

#include <fcntl.h>

#include <limits>
#include <system_error>
#include <utility>

#include "core/files.hpp"
#include "core/json/compact_size.hpp"
#include "core/json/script_line_ids.hpp"
#include "core/opened_path.hpp"
#include "mix/mix_checks.hpp"
#include "project/project_dir.hpp"
#include "project/project_lock.hpp"
#include "session/script_checks.hpp"
#include "session/session_checks.hpp"
#include "session/session_merge.hpp"

namespace dubdesk {

namespace {

constexpr std::uint64_t kMaxStateBytes = 33554432;  // 32 MiB of compact JSON

// A JSON number without fraction or exponent that is not negative.
std::optional<std::uint64_t> whole_number(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

// The script the state and the mix are checked against.
Result<Json> reference_script(const std::filesystem::path& folder,
                              const std::optional<Json>& script) {
  // Without a new script, the state and the mix are checked against the stored one, which is not
  // validated again here; an absent script.json counts as an empty object.
  if (!script) {
    auto stored = read_json_file(folder / "script.json");
    if (!stored) return Unexpected(std::move(stored.error()));
    return *stored ? std::move(**stored) : Json::object();
  }
  auto film = read_json_file(folder / "film.json");
  if (!film) return Unexpected(std::move(film.error()));
  std::optional<std::uint64_t> frames;
  if (*film && (*film)->is_object()) {
    const auto member = (*film)->find("frames");
    if (member != (*film)->end()) frames = whole_number(*member);
  }
  // The frame count is passed with a flag, so a film without a usable whole number is told apart
  // from one with 0 frames.
  if (auto checked = validate_script(*script, frames.has_value(), frames.value_or(0)); !checked) {
    return Unexpected(std::move(checked.error()));
  }
  return *script;
}

Status write_session(const std::filesystem::path& folder, const Session& session) {
  Json fresh = session_to_value(session);
  // The lock is taken before the read, so no other holder can change session.json between the
  // merge and the write.
  auto lock = lock_project(folder);
  if (!lock) return Unexpected(std::move(lock.error()));
  const std::filesystem::path path = folder / "session.json";
  auto stored = read_json_file(path);
  if (!stored) return Unexpected(std::move(stored.error()));
  merge_stored_session(fresh, *stored ? **stored : Json());
  return write_json_pretty(path, fresh);
}

}  // namespace

// Falls back to 0 when edit.json is absent, unreadable or without a usable "rev", so the first
// save of a project without that file must come with revision 0 and stores 1.
std::uint64_t edit_revision(const std::filesystem::path& folder) {
  auto document = read_json_file(folder / "edit.json");
  if (!document || !*document || !(*document)->is_object()) return 0;
  const auto rev = (*document)->find("rev");
  if (rev == (*document)->end()) return 0;
  return whole_number(*rev).value_or(0);
}

Result<PreparedEdit> prepare_edit(const std::filesystem::path& folder,
                                  const std::optional<Json>& script,
                                  const std::optional<Json>& state,
                                  const std::optional<Json>& mix) {
  auto reference = reference_script(folder, script);
  if (!reference) return Unexpected(std::move(reference.error()));
  PreparedEdit prepared;
  prepared.script = script;
  if (state) {
    // The size is measured before the conversion, so an oversized state is turned away without
    // being converted; exactly 33554432 bytes still pass.
    if (compact_json_size(*state) > kMaxStateBytes) {
      return Unexpected(error_new(ErrorCode::SessionTooBig));
    }
    auto session = session_from_value(*state);
    if (!session) {
      return Unexpected(error_invalid("session state: " + json_error_text(session.error())));
    }
    // The line ids come from the reference script, so lines added by the same edit already count.
    if (auto checked = validate_session(*session, script_line_ids(*reference), folder / "takes");
        !checked) {
      return Unexpected(std::move(checked.error()));
    }
    prepared.session = std::move(*session);
  }
  if (mix) {
    auto checked = mix_from_value(*mix, *reference);
    if (!checked) return Unexpected(std::move(checked.error()));
    prepared.mix = std::move(*checked);
  }
  return prepared;
}

Status write_edit(const std::filesystem::path& folder, const PreparedEdit& prepared,
                  std::uint64_t rev) {
  if (prepared.script) {
    if (auto written = write_json_pretty(folder / "script.json", *prepared.script); !written) {
      return written;
    }
  }
  if (prepared.session) {
    if (auto written = write_session(folder, *prepared.session); !written) return written;
  }
  if (prepared.mix) {
    if (auto written = write_mix(folder / "mix.json", *prepared.mix); !written) return written;
  }
  return write_json_pretty(folder / "edit.json", Json{{"rev", rev}});
}

Result<std::uint64_t> save_edit_task(Studio& studio, const std::string& id, std::uint64_t rev,
                                     const std::optional<Json>& script,
                                     const std::optional<Json>& state,
                                     const std::optional<Json>& mix) {
  auto resolved = project_dir(studio, id);
  if (!resolved) return Unexpected(std::move(resolved.error()));
  auto lock = lock_project(*resolved);
  if (!lock) return Unexpected(std::move(lock.error()));
  // The project may have been deleted since it was resolved. Every file of the save is
  // reached through the folder held open here, so no write can make the project's folder
  // anew, without its project.json, in the library.
  const auto opened = OpenedPath::open(*resolved, O_DIRECTORY);
  std::error_code ignored;
  if (!opened || !std::filesystem::is_regular_file(opened->path() / "project.json", ignored)) {
    return Unexpected(error_new(ErrorCode::ProjectMissing));
  }
  const std::filesystem::path& folder = opened->path();
  // With 7 in edit.json, a save sent with 7 passes this test and stores 8; a second one still
  // carrying 7 then finds 8 and is refused, so it cannot overwrite the first.
  if (rev != edit_revision(folder)) return Unexpected(error_new(ErrorCode::ProjectStale));
  // A revision that cannot be raised would wrap to 0 and undo the guard of every later save.
  if (rev == std::numeric_limits<std::uint64_t>::max()) {
    return Unexpected(error_new(ErrorCode::ProjectFileInvalid)
                          .with_string("file", "edit.json")
                          .with_detail("the revision cannot be raised"));
  }
  // The checks run before anything is written, so a refused edit leaves no pending file and no
  // changed document.
  auto prepared = prepare_edit(folder, script, state, mix);
  if (!prepared) return Unexpected(std::move(prepared.error()));

  const std::uint64_t next = rev + 1;
  Json pending = Json::object();
  // Parts that the edit lacks are stored as null, which apply_pending_save reads as absent, so
  // their documents stay untouched in a replay.
  pending["script"] = script ? *script : Json();
  pending["state"] = prepared->session ? session_to_value(*prepared->session) : Json();
  pending["mix"] = prepared->mix ? mix_to_value(*prepared->mix) : Json();
  pending["rev"] = next;
  const std::filesystem::path pending_path = folder / "session-pending.json";
  if (auto written = write_json_pretty(pending_path, pending); !written) {
    return Unexpected(std::move(written.error()));
  }
  // A failure here leaves session-pending.json in place for apply_pending_save to finish. The
  // pending file carries its own revision, so a replay after edit.json already holds 8 writes 8
  // again, not 9.
  if (auto written = write_edit(folder, *prepared, next); !written) {
    return Unexpected(std::move(written.error()));
  }
  discard_path(pending_path);
  return next;
}

}  // namespace dubdesk

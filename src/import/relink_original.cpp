/*
 * Lets the user point a project at its original film again. relink_original runs the dialog,
 * claims the project, compares a probe of the chosen file with film.json, and only then takes the
 * documents lock and has record_original change the project. Inside the folder, film.json's
 * "source" and original.json are the two ways to name the film, and the write order keeps one of
 * them in place if a step fails. The small JSON helpers turn missing or odd values into defaults,
 * so the comparison itself cannot fail on them.
 */
#include "import/relink_original.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "core/commit.hpp"
#include "core/file_names.hpp"
#include "core/files.hpp"
#include "import/film_document.hpp"
#include "import/film_link.hpp"
#include "import/pick_video.hpp"
#include "library/project_record.hpp"
#include "project/original_media.hpp"
#include "project/project_claim.hpp"
#include "project/project_dir.hpp"
#include "project/project_lock.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

// A size as stored: a non-negative whole number within 32 bits, else 0.
std::uint32_t stored_size(const Json& film, std::string_view key) {
  // A film that is not an object is handled like one without the key.
  const auto it = film.is_object() ? film.find(key) : film.end();
  if (it == film.end() || !it->is_number_integer()) return 0;
  // Unsigned values are read as unsigned, because one above the signed 64-bit range would turn
  // negative in the read below. 4294967296 is one past the limit and gives 0.
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    return value <= std::numeric_limits<std::uint32_t>::max() ? static_cast<std::uint32_t>(value) : 0;
  }
  const auto value = it->get<std::int64_t>();
  return value >= 0 && value <= std::numeric_limits<std::uint32_t>::max()
             ? static_cast<std::uint32_t>(value)
             : 0;
}

// A missing key and a value that is no number both give `otherwise`.
double stored_number(const Json& film, std::string_view key, double otherwise) {
  const auto it = film.is_object() ? film.find(key) : film.end();
  return it != film.end() && it->is_number() ? it->get<double>() : otherwise;
}

Json stored_value(const Json& film, std::string_view key) {
  const auto it = film.is_object() ? film.find(key) : film.end();
  return it == film.end() ? Json(nullptr) : *it;
}

// Gives 90 for 89.6, and null for a value that is not finite. From 9.2e18 on the number stays a
// double, since converting it to a 64-bit integer could overflow.
Json rounded_seconds(double seconds) {
  if (!std::isfinite(seconds)) return nullptr;
  const double whole = std::round(seconds);
  if (std::fabs(whole) >= 9.2e18) return whole;
  return static_cast<std::int64_t>(whole);
}

// Takes the key out of the object, the last member taking its place.
void swap_remove(Json& object, std::string_view key) {
  if (!object.is_object() || !object.contains(key)) return;
  // The object has at least one member here, because it contains the key, so stepping back from
  // its end is valid.
  const auto last = std::prev(object.end());
  if (last.key() == key) {
    object.erase(std::string(key));
    return;
  }
  // The object is rebuilt so that the last member lands in the removed one's position: with
  // members kept in insertion order, taking "b" out of a, b, c, d leaves a, d, c.
  Json rebuilt = Json::object();
  const std::string moved = last.key();
  for (auto it = object.begin(); it != last; ++it) {
    if (it.key() == key) {
      rebuilt[moved] = *last;
    } else {
      rebuilt[it.key()] = *it;
    }
  }
  object = std::move(rebuilt);
}

}  // namespace

Status check_same_film(const Probe& probe, const Json& film) {
  const std::uint32_t width = stored_size(film, "width");
  const std::uint32_t height = stored_size(film, "height");
  const double fps = stored_number(film, "fps", 0.0);
  // A missing or zero frame rate divides by 1, which avoids a division by zero. 3000 frames at 25
  // fps make 120 seconds, so a probe of 121.5 passes and one of 122.5 does not; a duration that is
  // not a number fails the comparison as well.
  const double seconds = stored_number(film, "frames", 0.0) / (fps > 0.0 ? fps : 1.0);
  if (probe.width == width && probe.height == height && std::fabs(probe.duration - seconds) <= 2.0) {
    return {};
  }
  AppError error = error_new(ErrorCode::ImportOtherVideo)
                       .with_number("width", probe.width)
                       .with_number("height", probe.height);
  // The remaining values are set directly because they may be null; the wanted sizes are passed on
  // as film.json holds them, even where stored_size read them as 0.
  error.params["seconds"] = rounded_seconds(probe.duration);
  error.params["wantWidth"] = stored_value(film, "width");
  error.params["wantHeight"] = stored_value(film, "height");
  error.params["wantSeconds"] = rounded_seconds(seconds);
  return Unexpected(std::move(error));
}

// Takes film.json's content by value and writes it back changed, so the caller must hold the
// documents lock from reading it until this returns.
Status record_original(const fs::path& project, Json film, const fs::path& chosen) {
  const std::string name = safe_file_name(file_name_text(chosen));
  const fs::path source = project / "source";
  if (const auto made = create_folder_all(source)) return Unexpected(error_io(made));
  const fs::path link = source / name;
  const fs::path temporary = source / (".relink-" + name);
  std::error_code ec;
  // A temporary entry left by an earlier attempt would keep the new link from being made under
  // that name.
  fs::remove(temporary, ec);
  // A true result is an error: no link could be made. The path is stored before "source" is
  // dropped, so a failure between the two writes still leaves the film recorded.
  if (link_film(chosen, temporary)) {
    if (auto written = write_original_ref(project, chosen); !written) return written;
    swap_remove(film, "source");
    return write_json_pretty(project / "film.json", film);
  }
  // The link is made under a temporary name first, so an entry already called `name` stays until
  // the new one is ready to replace it.
  if (auto committed = commit_file(temporary, link, Commit::Replace); !committed) {
    return Unexpected(error_io(committed.error()));
  }
  // Renaming a link onto another link of the same file changes nothing, so relinking the
  // film that is linked already would leave the temporary entry.
  fs::remove(temporary, ec);
  // film.json names the link before original.json goes, so a failed write leaves the old record in
  // place.
  film["source"] = "source/" + name;
  if (auto written = write_json_pretty(project / "film.json", film); !written) return written;
  fs::remove(project / "original.json", ec);
  return {};
}

Result<bool> relink_original(Studio& studio, Dialogs& dialogs, std::string title,
                             std::string_view id) {
  auto checked = check_dialog_title(std::move(title));
  if (!checked) return Unexpected(std::move(checked.error()));
  const auto chosen = dialogs.pick_file(DialogRequest{
      std::move(*checked), {FileFilter{join_comma(video_extensions(true)), video_extensions(false)}},
      {}, {}});
  if (!chosen) return false;
  auto project = project_dir(studio, id);
  if (!project) return Unexpected(std::move(project.error()));
  // The claim stays in scope to the end, covering the slow probe as well as the writes.
  auto claim = claim_project(studio, id);
  if (!claim) return Unexpected(std::move(claim.error()));
  auto film = read_json_file(*project / "film.json");
  if (!film) return Unexpected(std::move(film.error()));
  if (!*film) {
    return Unexpected(error_new(ErrorCode::ProjectFileMissing).with_string("file", "film.json"));
  }
  auto record = read_project(*project / "project.json");
  if (!record) return Unexpected(std::move(record.error()));
  // Only a project of kind "video" has an original film to find; a missing project.json gets the
  // same answer.
  if (!*record || (*record)->kind != "video") return Unexpected(error_new(ErrorCode::ImportNoOriginal));
  // The path goes to the tool and into original.json: only a local regular file will do.
  if (!is_openable_film_path(*chosen) || !is_video_file(*chosen)) {
    return Unexpected(error_new(ErrorCode::ImportNotVideo)
                          .with_string("extensions", join_comma(video_extensions(false))));
  }
  if (!studio.ffmpeg) return Unexpected(studio.ffmpeg.error());
  auto probe = probe_media(*studio.ffmpeg, *chosen);
  if (!probe) return Unexpected(std::move(probe.error()));
  // Nothing in the project has been changed up to here, so a different film leaves it as it was.
  if (auto same = check_same_film(*probe, **film); !same) return Unexpected(std::move(same.error()));
  // A voice level or timecode set during the probe rewrote film.json: it is read again and
  // written back under the documents lock those writers take, so neither update is lost.
  auto lock = lock_project(*project);
  if (!lock) return Unexpected(std::move(lock.error()));
  film = read_json_file(*project / "film.json");
  if (!film) return Unexpected(std::move(film.error()));
  if (!*film) {
    return Unexpected(error_new(ErrorCode::ProjectFileMissing).with_string("file", "film.json"));
  }
  // Still under the lock, with the film.json just read rather than the copy used for the
  // comparison.
  if (auto recorded = record_original(*project, std::move(**film), *chosen); !recorded) {
    return Unexpected(std::move(recorded.error()));
  }
  return true;
}

}  // namespace dubdesk

/*
 * Changes two keys of a project's film.json in one locked sequence of read, change and write. The
 * display is checked before the lock is taken, but the origin only after the read, because parsing
 * it needs the film's own rate.
 */
#include "timecode/film_timecode.hpp"

#include <filesystem>
#include <utility>

#include "core/files.hpp"
#include "project/project_dir.hpp"
#include "project/project_lock.hpp"
#include "timecode/film_rate.hpp"

namespace dubdesk {

Result<std::string> set_film_timecode(const Studio& studio, std::string_view id,
                                      std::string_view origin, std::string_view display) {
  auto folder = project_dir(studio, id);
  if (!folder) return Unexpected(std::move(folder.error()));
  if (display != "tc" && display != "seconds") {
    return Unexpected(error_invalid("time display is tc or seconds"));
  }
  // The voice level rewrites film.json too: both hold the documents lock around the rewrite.
  auto lock = lock_project(*folder);
  // The lock stays in scope until the function returns, so another holder cannot write between
  // this read and the write.
  if (!lock) return Unexpected(std::move(lock.error()));
  const std::filesystem::path file = *folder / "film.json";
  auto read = read_json_file(file);
  if (!read) return Unexpected(std::move(read.error()));
  if (!*read) {
    return Unexpected(error_new(ErrorCode::ProjectFileMissing).with_string("file", "film.json"));
  }
  Json& film = **read;
  if (!film.is_object()) {
    return Unexpected(error_new(ErrorCode::ProjectFileInvalid)
                          .with_string("file", "film.json")
                          .with_detail("not an object"));
  }
  // Only the rate is used; the film's previous origin has no influence on the new one.
  auto parsed = parse_timecode(origin, read_film_rate(film).rate);
  if (!parsed) return Unexpected(std::move(parsed.error()));
  // The label is made from the parsed count, not copied from the input: "1:0:0:0" is stored as
  // "01:00:00:00".
  std::string label = format_timecode(*parsed, 0);
  film["timecode"] = label;
  film["timeDisplay"] = std::string(display);
  if (auto written = write_json_pretty(file, film); !written) {
    return Unexpected(std::move(written.error()));
  }
  return label;
}

}  // namespace dubdesk

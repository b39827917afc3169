/*
 * Checks the project, its film and the title before it opens the dialog, then parses the chosen
 * file against the film's timing and packs its name and shifts into JSON.
 */
#include "edl/read_edl.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "core/files.hpp"
#include "core/utf8.hpp"
#include "edl/edl.hpp"
#include "project/project_dir.hpp"
#include "timecode/film_rate.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

Result<std::optional<Json>> read_edl(const Studio& studio, Dialogs& dialogs, std::string_view id,
                                     std::string title) {
  auto folder = project_dir(studio, id);
  if (!folder) return Unexpected(std::move(folder.error()));
  auto film = read_json_file(*folder / "film.json");
  if (!film) return Unexpected(std::move(film.error()));
  // The Result carries a read error, the optional inside it an absent film.json.
  if (!*film) return Unexpected(error_new(ErrorCode::EdlNoFilm));
  const Timecode timecode = read_film_rate(**film);

  auto checked_title = check_dialog_title(std::move(title));
  if (!checked_title) return Unexpected(std::move(checked_title.error()));
  DialogRequest request;
  request.title = std::move(*checked_title);
  request.filters.push_back(FileFilter{"EDL", {"edl"}});
  const auto chosen = dialogs.pick_file(request);
  // An empty optional is a success without a choice, kept apart from the errors.
  if (!chosen) return std::optional<Json>();

  // The 4 in the error is kEdlMaxBytes in MiB and must change with it.
  auto bytes = read_existing_file(
      *chosen, ReadLimit{kEdlMaxBytes, error_new(ErrorCode::EdlTooBig).with_number("mb", 4)});
  if (!bytes) return Unexpected(std::move(bytes.error()));
  // The decoded text may be a temporary, because the shifts hold only numbers.
  auto shifts = parse_edl(utf8_lossy(*bytes), timecode);
  if (!shifts) return Unexpected(std::move(shifts.error()));
  Json ranges = Json::array();
  for (const EdlShift& shift : *shifts) ranges.push_back(edl_shift_to_json(shift));
  return std::optional<Json>(
      Json{{"name", file_name_text(*chosen)}, {"ranges", std::move(ranges)}});
}

}  // namespace dubdesk

/*
 * Gathers the film facts and the sound path for a markup run, stopping at the first thing that is
 * absent or malformed. The film's numbers are checked before the project record and the sound
 * files are looked at, so the error reported is the earliest in that order.
 */
#include "auto/markup_film.hpp"

#include <utility>

#include "core/files.hpp"
#include "library/project_record.hpp"

namespace dubdesk {
namespace {

constexpr const char* kFilmFile = "film.json";

AppError film_invalid(std::string_view detail) {
  return error_new(ErrorCode::ProjectFileInvalid).with_string("file", kFilmFile).with_detail(detail);
}

}  // namespace

Result<MarkupFilm> read_markup_film(const std::filesystem::path& project) {
  auto read = read_json_file(project / kFilmFile);
  if (!read) return Unexpected(std::move(read).error());
  // The read has two layers: the outer one fails on an error, the inner one is empty when there is
  // no file.
  if (!*read) return Unexpected(error_new(ErrorCode::ProjectFileMissing).with_string("file", kFilmFile));
  const Json& film = **read;
  MarkupFilm out;
  const Json* fps = film.contains("fps") ? &film["fps"] : nullptr;
  if (fps == nullptr || !fps->is_number() || !(fps->get<double>() > 0)) {
    return Unexpected(film_invalid("no fps"));
  }
  out.fps = fps->get<double>();
  // A parsed integer of 0 or more is always unsigned; a negative one or a fraction is not.
  const Json* frames = film.contains("frames") ? &film["frames"] : nullptr;
  if (frames == nullptr || !frames->is_number_unsigned()) return Unexpected(film_invalid("no frames"));
  out.frames = frames->get<std::uint64_t>();
  // A value of another type is passed over without an error, leaving the language unset.
  if (film.contains("spoken") && film["spoken"].is_string()) out.spoken = film["spoken"].get<std::string>();

  auto record = read_project(project / "project.json");
  if (!record) return Unexpected(std::move(record).error());
  const bool video = *record && (*record)->kind == "video";
  // The reference sound wins even in a video project; the picture is only the fallback.
  if (is_existing_file(project / "reference.m4a")) {
    out.source = project / "reference.m4a";
  } else if (video && is_existing_file(project / "picture.mp4")) {
    out.source = project / "picture.mp4";
  } else {
    return Unexpected(error_new(ErrorCode::AutoNoVoiceTrack));
  }
  return out;
}

}  // namespace dubdesk

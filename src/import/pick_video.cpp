/*
 * Lets the user choose a film and keeps it as the current pick. pick_video runs the dialog,
 * inspect_video checks and probes the file, film_summary describes the result, and only then does
 * the new pick replace the old one under the lock. Later steps get it through current_pick.
 */
#include "import/pick_video.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "core/files.hpp"
#include "ffmpeg/probe.hpp"
#include "subtitles/sidecar_scripts.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
// Only ASCII a to z change, so "mp4" becomes "MP4" in any locale; each text is a copy, which
// leaves kVideoExtensions as it is.
std::vector<std::string> video_extensions(bool upper) {
  std::vector<std::string> texts;
  for (std::string_view ext : kVideoExtensions) {
    std::string text(ext);
    if (upper) {
      for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

namespace {

Json audio_json(const ProbeAudio& audio) {
  return Json{{"codec", audio.codec},
              {"rate", audio.rate ? Json(*audio.rate) : Json(nullptr)},
              {"layout", audio.layout},
              {"language", json_or_null(audio.language)},
              {"title", json_or_null(audio.title)},
              {"default", audio.is_default}};
}

}  // namespace

// The shared pointer is copied out under the lock, so the caller's film outlives a later pick or a
// reset.
Result<std::shared_ptr<PickedFilm>> current_pick(PickedVideo& picked) {
  auto lock = picked.pick.lock();
  if (!lock) return Unexpected(std::move(lock).error());
  if (!**lock) return Unexpected(error_new(ErrorCode::ImportNoVideo));
  return **lock;
}

Result<std::shared_ptr<PickedFilm>> inspect_video(const fs::path& tool, const fs::path& film) {
  std::error_code ec;
  if (!fs::is_regular_file(film, ec) || !is_video_file(film)) {
    return Unexpected(error_new(ErrorCode::ImportNotVideo)
                          .with_string("extensions", join_comma(video_extensions(false))));
  }
  auto probe = probe_media(tool, film);
  if (!probe) return Unexpected(std::move(probe).error());
  // Written as !(duration > 0) so that a NaN length is refused as well as zero and negative ones.
  // Exactly 14400 seconds still passes.
  if (!(probe->duration > 0) || probe->duration > kMaxFilmSeconds) {
    return Unexpected(error_new(ErrorCode::ImportDuration));
  }
  // Streams come before sidecar files, and the chosen subtitle number counts through this joined
  // list: with two streams and one sidecar, number 2 is the sidecar.
  std::vector<SubtitleChoice> choices;
  for (const ProbeSubtitle& stream : probe->subtitles) choices.emplace_back(stream.index);
  for (fs::path& script : sidecar_scripts(film)) choices.emplace_back(std::move(script));
  return std::make_shared<PickedFilm>(film, std::move(*probe), std::move(choices));
}

Json film_summary(const PickedFilm& film) {
  const Probe& probe = film.probe;
  Json audio = Json::array();
  for (const ProbeAudio& stream : probe.audio) audio.push_back(audio_json(stream));
  Json subtitles = Json::array();
  for (const SubtitleChoice& choice : film.subtitles) {
    if (const auto* path = std::get_if<fs::path>(&choice)) {
      subtitles.push_back(Json{{"label", file_name_text(*path)}, {"language", nullptr},
                               {"title", nullptr}, {"file", true}});
      continue;
    }
    const std::size_t index = std::get<std::size_t>(choice);
    // The result is used without a test: inspect_video built the choices from this same probe, so
    // a match exists. A PickedFilm made in another way must keep that rule.
    const auto stream = std::find_if(probe.subtitles.begin(), probe.subtitles.end(),
                                     [index](const ProbeSubtitle& s) { return s.index == index; });
    subtitles.push_back(Json{{"label", stream->codec}, {"language", json_or_null(stream->language)},
                             {"title", json_or_null(stream->title)}, {"file", false}});
  }
  return Json{{"name", file_name_text(film.path)}, {"duration", probe.duration},
              {"width", probe.width}, {"height", probe.height}, {"fps", probe.fps},
              {"audio", std::move(audio)}, {"subtitles", std::move(subtitles)}};
}

Result<std::optional<Json>> pick_video(const Studio& studio, PickedVideo& picked,
                                       Dialogs& dialogs, std::string title) {
  auto checked = check_dialog_title(std::move(title));
  if (!checked) return Unexpected(std::move(checked).error());
  const auto chosen = dialogs.pick_file(DialogRequest{
      std::move(*checked),
      {FileFilter{join_comma(video_extensions(true)), video_extensions(false)}},
      {},
      {}});
  if (!chosen) return std::nullopt;
  if (!studio.ffmpeg) return Unexpected(studio.ffmpeg.error());
  auto film = inspect_video(*studio.ffmpeg, *chosen);
  if (!film) return Unexpected(std::move(film).error());
  // The summary is made before the film is moved into the pick. The lock is taken only after it,
  // so it is not held during the dialog and the probe.
  Json summary = film_summary(**film);
  auto lock = picked.pick.lock();
  if (!lock) return Unexpected(std::move(lock).error());
  **lock = std::move(*film);
  return summary;
}

}  // namespace dubdesk

#include "import/pick_video.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "core/files.hpp"
#include "core/utf8.hpp"
#include "ffmpeg/probe.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Full Unicode lower-casing, independent of the machine's locale.
std::string unicode_lower(std::string_view text) {
  std::string lower;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lower);
  return lower;
}

// The extension without its dot, lower-cased in ASCII; none when the path has none or it
// is not text.
std::optional<std::string> lower_extension(const fs::path& path) {
  const std::string ext = path.extension().string();
  if (ext.size() < 2 || utf8_lossy(ext) != ext) return std::nullopt;
  return ascii_lower(ext.substr(1));
}

template <std::size_t N>
bool one_of(const std::optional<std::string>& ext, const std::array<std::string_view, N>& set) {
  return ext && std::find(set.begin(), set.end(), *ext) != set.end();
}

// The film extensions as they stand, or upper-cased for the dialog's filter name.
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

Json nullable(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

Json audio_json(const ProbeAudio& audio) {
  return Json{{"codec", audio.codec},
              {"rate", audio.rate ? Json(*audio.rate) : Json(nullptr)},
              {"layout", audio.layout},
              {"language", nullable(audio.language)},
              {"title", nullable(audio.title)},
              {"default", audio.is_default}};
}

}  // namespace

Result<std::shared_ptr<PickedFilm>> current_pick(PickedVideo& picked) {
  auto lock = picked.pick.lock();
  if (!lock) return Unexpected(std::move(lock).error());
  if (!**lock) return Unexpected(error_new(ErrorCode::ImportNoVideo));
  return **lock;
}

bool is_video_file(const fs::path& path) { return one_of(lower_extension(path), kVideoExtensions); }

std::vector<fs::path> sidecar_scripts(const fs::path& film) {
  std::vector<fs::path> found;
  const fs::path folder = film.parent_path();
  const std::string stem = unicode_lower(utf8_lossy(film.stem().string()));
  if (folder.empty() || stem.empty()) return found;
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  if (ec) return found;
  for (auto it = entries; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    if (!one_of(lower_extension(path), kSidecarExtensions)) continue;
    const std::string name = unicode_lower(utf8_lossy(path.filename().string()));
    if (name.size() <= stem.size() || !name.starts_with(stem) || name[stem.size()] != '.') continue;
    std::error_code kind;
    if (!fs::is_regular_file(path, kind)) continue;
    found.push_back(path);
  }
  std::sort(found.begin(), found.end());
  if (found.size() > kMaxSidecarScripts) found.resize(kMaxSidecarScripts);
  return found;
}

Result<std::shared_ptr<PickedFilm>> inspect_video(const fs::path& tool, const fs::path& film) {
  std::error_code ec;
  if (!fs::is_regular_file(film, ec) || !is_video_file(film)) {
    return Unexpected(error_new(ErrorCode::ImportNotVideo)
                          .with_string("extensions", join_comma(video_extensions(false))));
  }
  auto probe = probe_media(tool, film);
  if (!probe) return Unexpected(std::move(probe).error());
  if (!(probe->duration > 0) || probe->duration > kMaxFilmSeconds) {
    return Unexpected(error_new(ErrorCode::ImportDuration));
  }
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
    const auto stream = std::find_if(probe.subtitles.begin(), probe.subtitles.end(),
                                     [index](const ProbeSubtitle& s) { return s.index == index; });
    subtitles.push_back(Json{{"label", stream->codec}, {"language", nullable(stream->language)},
                             {"title", nullable(stream->title)}, {"file", false}});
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
  Json summary = film_summary(**film);
  auto lock = picked.pick.lock();
  if (!lock) return Unexpected(std::move(lock).error());
  **lock = std::move(*film);
  return summary;
}

}  // namespace dubdesk

/*
 * Produces what a project records about its film. film_info_json lays out film.json from a
 * FilmInfo, safe_file_name makes a link name out of any file name, and write_original_ref stores
 * the film's absolute path. The functions share no state, and only write_original_ref touches the
 * disk.
 */
#include "import/film_document.hpp"

#include <cmath>
#include <system_error>

#include "core/files.hpp"
#include "core/utf8.hpp"
#include "core/utf8_text.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kMaxLinkChars = 120;

bool is_unsafe(char32_t c) {
  // Covers the control characters below 32 as well as 127 to 159.
  if (c < 32 || (c >= 127 && c <= 159)) return true;
  switch (c) {
    case U'<': case U'>': case U':': case U'"': case U'/':
    case U'\\': case U'|': case U'?': case U'*':
      return true;
    default:
      return false;
  }
}

std::string_view trim_dots(std::string_view text) {
  const std::size_t begin = text.find_first_not_of('.');
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of('.') - begin + 1);
}

}  // namespace

std::string_view film_aspect(std::uint64_t width, std::uint64_t height) {
  // A square picture counts as landscape.
  return width < height ? "portrait" : "landscape";
}

Json film_info_json(const FilmInfo& film) {
  const auto& picture = film.picture;
  Json out = Json::object();
  if (film.source) out["source"] = *film.source;
  out["fps"] = film.fps;
  // The picture's members are added in three separate places to keep the fixed key order;
  // gathering them in one block would change it.
  if (picture) {
    out["rate"] = rate_to_json(picture->rate);
    out["timecode"] = picture->timecode;
    out["vfr"] = picture->vfr;
  }
  out["frames"] = film.frames;
  out["width"] = film.width;
  out["height"] = film.height;
  out["aspect"] = film_aspect(film.width, film.height);
  if (picture) {
    const ProxyInfo& proxy = picture->proxy;
    out["proxy"] = Json{{"width", proxy.width}, {"height", proxy.height},
                        {"frames", proxy.frames}, {"dup", proxy.dup},
                        {"drop", proxy.drop}, {"pipeline", proxy.pipeline}};
  }
  out["masterGainDb"] = film.master_gain_db;
  out["voiceLufs"] = film.voice_lufs;
  out["voiceLevelSet"] = film.voice_level_set;
  // JSON has no infinity or NaN, so such a loudness is written as null.
  out["bedLufs"] = film.bed_lufs && std::isfinite(*film.bed_lufs) ? Json(*film.bed_lufs)
                                                                   : Json(nullptr);
  out["hasBed"] = film.has_bed;
  if (picture) {
    out["bedTrack"] = picture->bed_track ? Json(*picture->bed_track) : Json(nullptr);
    out["reference"] = picture->reference;
    out["spoken"] = json_or_null(picture->spoken);
  }
  out["ai"] = Json::array();
  out["built"] = film.built;
  return out;
}

std::string safe_file_name(std::string_view name) {
  // Invalid UTF-8 is replaced first, so the loops below step through well-formed characters.
  const std::string text = utf8_lossy(name);
  std::string replaced;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    // next_char moves pos past the character, so start to pos is exactly its bytes. "a:b?.mp4"
    // becomes "a_b_.mp4".
    if (is_unsafe(next_char(text, pos))) {
      replaced += '_';
    } else {
      replaced.append(text, start, pos - start);
    }
  }
  const std::string_view trimmed = trim_dots(trim_white_space(replaced));
  if (trimmed.empty()) return "video.mp4";
  std::size_t end = 0;
  // Advances by whole characters, so the cut at 120 cannot split a multi-byte one.
  for (std::size_t kept = 0; kept < kMaxLinkChars && end < trimmed.size(); ++kept) {
    next_char(trimmed, end);
  }
  return std::string(trimmed.substr(0, end));
}

Status write_original_ref(const fs::path& folder, const fs::path& film) {
  const std::string& native = film.native();
  if (native.empty() || native.find('\0') != std::string::npos) {
    return Unexpected(error_io(std::make_error_code(std::errc::invalid_argument)));
  }
  std::error_code ec;
  const fs::path absolute = fs::absolute(film, ec);
  // Normalising works on the text alone: "/films/../a.mp4" becomes "/a.mp4" without looking at the
  // disk or following links.
  if (ec) return Unexpected(error_io(ec));
  return write_json_pretty(folder / "original.json",
                           Json{{"path", utf8_lossy(absolute.lexically_normal().string())}});
}

}  // namespace dubdesk

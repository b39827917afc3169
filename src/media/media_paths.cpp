/*
 * Decides from a request path which project file is meant and whether it may be answered.
 * media_target cuts the path into project id and rest, then has the rest matched piece by piece
 * against fixed shapes, chosen by the number of pieces. Whatever fits none of them is refused.
 */
#include "media/media_paths.hpp"

#include <vector>

#include "core/wav_names.hpp"
#include "project/project_id.hpp"
#include "takes/take_files.hpp"

namespace dubdesk {
namespace {

// Empty pieces are kept: "a//b" is three pieces.
std::vector<std::string_view> pieces_of(std::string_view path) {
  std::vector<std::string_view> pieces;
  while (true) {
    const std::size_t slash = path.find('/');
    // Stored before the return, so an empty path gives one empty piece and the result is never an
    // empty vector.
    pieces.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) return pieces;
    path.remove_prefix(slash + 1);
  }
}

bool is_one_of(std::string_view text, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (text == name) return true;
  }
  return false;
}

bool is_take_file(std::string_view name) { return parse_take_name(name).has_value(); }

// Because empty pieces count, "takes//a.wav" has three and fails: its middle piece is not "trash".
bool allowed(const std::vector<std::string_view>& p) {
  switch (p.size()) {
    case 1:
      return is_one_of(p[0], {"clock.mp4", "room-tone.wav", "picture.mp4", "picture-silent.mp4"});
    case 2:
      if (p[0] == "takes") return is_take_file(p[1]);
      if (p[0] == "stems") {
        return is_one_of(p[1], {"original-voice.flac", "original-music.flac", "original-effects.flac"});
      }
      return is_one_of(p[0], {"ai", "master", "processed"}) && is_safe_wav_name(p[1]);
    case 3:
      if (p[0] == "takes" && p[1] == "trash") return is_take_file(p[2]);
      return p[0] == "processed" && p[1] == "preview" && is_safe_wav_name(p[2]);
    case 4:
      return p[0] == "processed" && p[1] == "preview" && p[2] == ".cache" &&
             is_safe_wav_name(p[3]);
    default:
      return false;
  }
}

}  // namespace

std::optional<MediaTarget> media_target(std::string_view uri) {
  std::string_view path = uri.substr(0, uri.find('?'));
  while (path.starts_with('/')) path.remove_prefix(1);
  const std::size_t slash = path.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  // "/p/takes/a.wav?t=3" splits into "p" and "takes/a.wav"; both point into the text behind `uri`,
  // which must outlive them.
  MediaTarget target{path.substr(0, slash), path.substr(slash + 1)};
  if (!is_project_id(target.project) || !allowed(pieces_of(target.relative))) return std::nullopt;
  return target;
}

std::string_view media_content_type(std::string_view relative) {
  if (relative.ends_with(".mp4")) return "video/mp4";
  if (relative.ends_with(".flac")) return "audio/flac";
  // Any other ending lands here unchecked, so the path should have passed media_target first.
  return "audio/wav";
}

}  // namespace dubdesk

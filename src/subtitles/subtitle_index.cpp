/*
 * Converts subtitle tracks to and from the "index.json" of a project's subtitles folder. Writing
 * builds each entry with track_json and wraps the list in an object. Reading runs the other way:
 * read_subtitle_index loads the file, index_tracks finds the list, and read_track fills each track
 * through track_field. Shape errors travel up as read errors and become one "file.corrupt" error
 * at the top.
 */
#include "subtitles/subtitle_index.hpp"

#include <array>

#include "core/file_names.hpp"
#include "core/files.hpp"
#include "core/json/reader.hpp"
#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"

namespace dubdesk {
namespace {

constexpr std::string_view kIndexName = "index.json";
// The order is that of the cases in track_field and of the elements in the array form; read_track
// also relies on "language" and "title" being at 2 and 3.
constexpr std::array<std::string_view, 5> kTrackKeys = {"name", "label", "language", "title",
                                                        "file"};

// Null becomes an empty optional, while an empty string stays a text of its own; any other type is
// an error from read_text.
Read<std::optional<std::string>> optional_text(const Json& value) {
  if (value.is_null()) return std::optional<std::string>();
  auto text = read_text(value);
  if (!text) return tl::unexpected(std::move(text.error()));
  return std::optional<std::string>(std::move(*text));
}

Read<void> track_field(Track& track, std::size_t index, const Json& value) {
  switch (index) {
    case 0: return assign(track.name, read_text(value));
    case 1: return assign(track.label, read_text(value));
    case 2: return assign(track.language, optional_text(value));
    case 3: return assign(track.title, optional_text(value));
    default: return assign(track.file, read_bool(value));
  }
}

Read<Track> read_track(const Json& value) {
  Track track;
  if (value.is_array()) {
    // The array form needs all five elements, so a track without a language must hold null in that
    // place.
    if (value.size() != kTrackKeys.size()) {
      return invalid_length(value.size(), "struct Track with 5 elements");
    }
    for (std::size_t i = 0; i < kTrackKeys.size(); ++i) {
      if (auto read = track_field(track, i, value[i]); !read) return tl::unexpected(read.error());
    }
    return track;
  }
  if (!value.is_object()) return invalid_type(value, "struct Track");
  for (std::size_t i = 0; i < kTrackKeys.size(); ++i) {
    const auto member = value.find(kTrackKeys[i]);
    if (member == value.end()) {
      // "language" and "title" may be left out and then stay empty, just as if they were null. The
      // other three are required.
      if (i == 2 || i == 3) continue;
      return missing_field(kTrackKeys[i]);
    }
    if (auto read = track_field(track, i, *member); !read) return tl::unexpected(read.error());
  }
  return track;
}

}  // namespace

Json track_json(const Track& track) {
  Json out = Json::object();
  out["name"] = track.name;
  out["label"] = track.label;
  // The key is written even without a value, as null, so each entry has the same five members.
  out["language"] = track.language ? Json(*track.language) : Json(nullptr);
  out["title"] = track.title ? Json(*track.title) : Json(nullptr);
  out["file"] = track.file;
  return out;
}

// The finished text of the index with a closing line feed; it only fails when the JSON writer
// refuses the content.
Result<std::string> subtitle_index_text(const std::vector<Track>& tracks) {
  Json list = Json::array();
  for (const Track& track : tracks) list.push_back(track_json(track));
  Json index = Json::object();
  index["tracks"] = std::move(list);
  auto text = json_text(index, JsonLayout::Pretty);
  if (!text) return Unexpected(error_from_json(text.error()));
  return *text + "\n";
}

JsonResult<std::vector<Track>> index_tracks(const Json& index) {
  const Json* list = nullptr;
  // Two shapes are accepted: an object with "tracks", or an array whose single element is the list
  // itself, as in [[...]].
  if (index.is_array()) {
    if (index.size() != 1) return invalid_length(index.size(), "struct Index with 1 element");
    list = &index[0];
  } else if (index.is_object()) {
    const auto tracks = index.find("tracks");
    if (tracks == index.end()) return missing_field("tracks");
    list = &*tracks;
  } else {
    return invalid_type(index, "struct Index");
  }
  auto tracks = read_list<Track>(*list, read_track);
  if (!tracks) return tl::unexpected(std::move(tracks.error()));
  // Entries are dropped without an error when their name is not a plain file name, such as one
  // that leads into another folder, or when it is that of the index itself. The remaining tracks
  // keep their order.
  std::erase_if(*tracks, [](const Track& track) {
    return !is_plain_file_name(track.name) || track.name == kIndexName;
  });
  return std::move(*tracks);
}

Result<std::optional<std::vector<Track>>> read_subtitle_index(const std::filesystem::path& project) {
  auto value = read_json_file(project / "subtitles" / kIndexName, JsonReadOptions::strict());
  if (!value) return Unexpected(std::move(value.error()));
  // None means there is no index file. An index with no tracks, or with every entry dropped, gives
  // an empty list instead, and callers treat that project as already extracted.
  if (!*value) return std::nullopt;
  auto tracks = index_tracks(**value);
  if (!tracks) {
    return Unexpected(error_new(ErrorCode::FileCorrupt)
                          .with_string("file", std::string(kIndexName))
                          .with_detail(tracks.error()));
  }
  return std::optional<std::vector<Track>>(std::move(*tracks));
}

}  // namespace dubdesk

#pragma once
// "index.json" of a project's folder "subtitles": the list of its subtitle tracks.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/json/json.hpp"

namespace dubdesk {

struct Track {
  std::string name;   // the file's name in "subtitles"; one plain component, never "index.json"
  std::string label;  // the stream's codec name, or the name of the copied script file
  std::optional<std::string> language;
  std::optional<std::string> title;
  bool file = false;  // a copied script file rather than a stream of the film
  bool operator==(const Track&) const = default;
};

// {"name", "label", "language", "title", "file"}, absent texts as null.
Json track_json(const Track& track);

// The index bytes: {"tracks": [...]} written pretty with a final line feed.
Result<std::string> subtitle_index_text(const std::vector<Track>& tracks);

// The tracks of a parsed index: {"tracks": [...]} (other keys ignored) or a one-element
// array; each track an object (other keys ignored) or a five-element array. Entries whose
// name is not a plain file name or is "index.json" are left out.
JsonResult<std::vector<Track>> index_tracks(const Json& index);

// The index of the project folder's "subtitles"; none when the file does not exist.
// "file.unreadable" or "file.corrupt" ("file" "index.json", "detail"); a repeated key is
// corrupt.
Result<std::optional<std::vector<Track>>> read_subtitle_index(const std::filesystem::path& project);

}  // namespace dubdesk

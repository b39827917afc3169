#pragma once
// Where a project's original film is: its link inside the project's "source" folder, else
// the path that the project's "original.json" records.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.hpp"

namespace dubdesk {

inline constexpr std::array<std::string_view, 6> kVideoExtensions = {"mp4", "mov", "mkv",
                                                                     "m4v", "webm", "avi"};

// The extension, lower-cased in ASCII, is one of the film extensions.
bool is_video_file(const std::filesystem::path& path);

// Found: `found` holds the film. Missing: original.json records an absolute film path at
// which no regular file is left, kept as its text in `missing`. None: both empty.
struct OriginalMedia {
  std::optional<std::filesystem::path> found;
  std::optional<std::string> missing;
};

// film.json's "source" ("source/<plain name>") when the project has a "source" folder: the
// file inside it when it resolves (links followed) to a regular file within that folder, as
// joined, else none, original.json unread. Otherwise the absolute film path of
// original.json when a regular file is there, else missing. `film` is the parsed film.json,
// null when there is none; unreadable files count as none.
OriginalMedia original_media_path(const std::filesystem::path& project, const Json& film);

// A film path taken from a document may be handed to the tool only when it is absolute,
// holds no NUL and names an existing regular file (links followed): no address, no
// protocol prefix, no device or pipe.
bool is_openable_film_path(const std::filesystem::path& path);

}  // namespace dubdesk

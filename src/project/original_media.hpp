#pragma once
// Where a project's original film is: its link inside the project, else the path that
// "original.json" records.
#include <filesystem>
#include <optional>

#include "core/error.hpp"
#include "core/json/json.hpp"

namespace dubdesk {

// The file named by film.json's "source" ("source/<plain name>") when it exists in the
// project, else the regular file at the absolute "path" of original.json, else none.
// `film` is the parsed film.json, null when there is none.
std::optional<std::filesystem::path> original_media_path(const std::filesystem::path& project,
                                                         const Json& film);

// A film path taken from a document may be handed to the tool only when it is absolute,
// holds no NUL and names an existing regular file (links followed): no address, no
// protocol prefix, no device or pipe.
bool is_openable_film_path(const std::filesystem::path& path);

}  // namespace dubdesk

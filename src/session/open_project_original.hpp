#pragma once
// Where an opened project's original film lies, as the editor shows it.
#include <filesystem>

#include "core/json/json.hpp"

namespace dubdesk {

// {"state": "here", "name": the film's full path} when the original is found;
// {"state": "missing", "name": the recorded path} when original.json records an absolute
// path of a video file that no longer exists; null otherwise. `film` is film.json's value
// (null when absent). Never fails.
Json original_value(const std::filesystem::path& project, const Json& film);

}  // namespace dubdesk

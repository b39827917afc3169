#pragma once
// Choosing a film to import: the accepted kinds of file, the checks and probe of the chosen
// file, and the summary the import panel is built from.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/host/dialogs.hpp"
#include "import/picked_video.hpp"
#include "library/studio.hpp"
#include "project/original_media.hpp"

namespace dubdesk {

inline constexpr double kMaxFilmSeconds = 14400;

// The film extensions as they stand, or upper-cased for a dialog filter's name.
std::vector<std::string> video_extensions(bool upper);

// Checks and probes the file. "import.notVideo" ("extensions") for anything but an
// existing file with a film extension; the probe's errors; "import.duration" for a length
// not above 0 or over four hours.
Result<std::shared_ptr<PickedFilm>> inspect_video(const std::filesystem::path& tool,
                                                  const std::filesystem::path& film);

// {"name", "duration", "width", "height", "fps", "audio", "subtitles"} of the pick.
Json film_summary(const PickedFilm& film);

// The dialog, the checks and the probe; the new pick replaces the old one. None when the
// dialog is closed without a file (the pick stays). Any failure keeps the old pick.
Result<std::optional<Json>> pick_video(const Studio& studio, PickedVideo& picked,
                                       Dialogs& dialogs, std::string title);

}  // namespace dubdesk

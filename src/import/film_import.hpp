#pragma once
// The film import: the picked film becomes a new project. The frames are scanned, the
// original is linked (or its path recorded), one tool run makes the proxy picture with
// the bed, the reference audio and the subtitle tracks, the chosen script is read and the
// documents are written into a staging folder that then moves into the library.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "core/command/app_handle.hpp"
#include "core/command/arg_decode.hpp"
#include "core/error.hpp"
#include "core/job/job.hpp"
#include "core/job/job_kinds.hpp"
#include "import/picked_video.hpp"
#include "library/studio.hpp"
#include "script/last_script.hpp"
#include "script/script_grid.hpp"

namespace dubdesk {

// The user's choice of the pick's streams: audio stream numbers for the bed and the
// reference, and the index of a subtitle source among the pick's choices.
struct Choice {
  std::optional<std::size_t> bed;
  std::optional<std::size_t> reference;
  std::optional<std::size_t> subtitle;
};

// An object of the keys "bed", "reference" and "subtitle" (missing ones are null; no
// other key), or a list of the three in that order; each null or a whole number ≥ 0.
template <>
struct ArgDecoder<Choice> {
  static constexpr std::string_view kType = "Choice";
  static Decoded<Choice> decode(const Json& value);
};

// The language the track measurement found in that audio stream of the pick; none without
// a stream, beyond the list, without a language or when the list's lock is poisoned.
std::optional<std::string> spoken_language(PickedFilm& pick, std::optional<std::size_t> stream);

// Builds the project's film in the staging folder (all but project.json). `copy` copies
// the film into "source" when it cannot be linked. Gives the chosen script's preview.
Result<std::optional<ScriptPreview>> import_film(const Result<std::filesystem::path>& tool,
                                                 const std::filesystem::path& staging,
                                                 PickedFilm& pick, const Choice& choice,
                                                 const std::string& title, bool copy, Job& job,
                                                 LastScript& last_script);

// The whole import of the current pick under a new ticket on the import counter:
// {"id", "script"}. The pick is cleared once the project is in the library.
Result<Json> import_video(AppHandle& app, const Studio& studio, PickedVideo& picked,
                          const JobKinds& jobs, LastScript& last_script,
                          const Choice& choice);

}  // namespace dubdesk

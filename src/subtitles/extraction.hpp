#pragma once
// The subtitle tracks of an existing project: what it holds, and a fresh extraction from
// its original film built in ".subtitles-next" and swapped in as "subtitles".
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/command/app_handle.hpp"
#include "core/error.hpp"
#include "core/job/job_kinds.hpp"
#include "core/json/json.hpp"
#include "library/studio.hpp"
#include "project/staging.hpp"
#include "subtitles/subtitle_index.hpp"

namespace dubdesk {

struct SubtitleTracks {
  std::vector<Track> tracks;
  bool extractable = false;  // no index yet and an original film to extract from
  bool operator==(const SubtitleTracks&) const = default;
};

// {"tracks": [...], "extractable": bool}.
Json subtitle_tracks_json(const SubtitleTracks& tracks);

// The original film of a project made from one; none for other projects or when it cannot
// be found. The errors of read_project and read_json_file.
Result<std::optional<std::filesystem::path>> project_film_path(const std::filesystem::path& project);

Result<SubtitleTracks> project_subtitles_task(const Studio& studio, std::string_view id);

// Cancels any running extraction first (in every project); "job" events of kind
// "subtitles" while it works.
Result<SubtitleTracks> extract_subtitles_task(AppHandle& app, Studio& studio,
                                              const JobKinds& jobs, std::string_view id);

// Puts the staging folder in place of the project's "subtitles" by replace_folder.
// "file.writeFailed" ("file" "subtitles"). The staging folder is marked committed once it
// stands as "subtitles".
Status swap_subtitles_folder(const std::filesystem::path& project, StagingFolder& staging);

}  // namespace dubdesk

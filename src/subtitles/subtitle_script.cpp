/*
 * Reads one listed subtitle track of a project as a script preview. The name has to pass as a
 * plain file name and stand in the index before a path is built from it, and the LastScript is
 * handed on only after those checks.
 */
#include "subtitles/subtitle_script.hpp"

#include <algorithm>

#include "core/file_names.hpp"
#include "project/project_dir.hpp"
#include "subtitles/subtitle_index.hpp"

namespace dubdesk {

Result<ScriptPreview> subtitle_script(const Studio& studio, LastScript& last, std::string_view id,
                                      std::string_view name) {
  auto project = project_dir(studio, id);
  if (!project) return Unexpected(std::move(project.error()));
  if (!is_plain_file_name(name)) return Unexpected(error_invalid("a subtitles name is a file name"));
  auto index = read_subtitle_index(*project);
  if (!index) return Unexpected(std::move(index.error()));
  // A project without an index counts as not listing the name.
  const bool listed = *index && std::any_of((*index)->begin(), (*index)->end(),
                                            [&](const Track& track) { return track.name == name; });
  if (!listed) return Unexpected(error_new(ErrorCode::SubtitlesUnknown));
  return read_picked_script(last, *project / "subtitles" / std::string(name));
}

}  // namespace dubdesk

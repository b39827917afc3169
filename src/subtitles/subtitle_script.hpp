#pragma once
// A subtitle track of a project read as a script grid.
#include <string_view>

#include "core/error.hpp"
#include "library/studio.hpp"
#include "script/last_script.hpp"
#include "script/script_grid.hpp"

namespace dubdesk {

// The preview of the track listed under `name` in the project's subtitle index, read like
// a picked script file (so it becomes the last script read). The errors of project_dir;
// "request.invalid" "a subtitles name is a file name"; the errors of read_subtitle_index;
// "subtitles.unknown" when the index does not list it; the errors of read_picked_script.
Result<ScriptPreview> subtitle_script(const Studio& studio, LastScript& last, std::string_view id,
                                      std::string_view name);

}  // namespace dubdesk

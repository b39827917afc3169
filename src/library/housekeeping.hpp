#pragma once
// Small operations on one project of the library: rename, delete to the trash, reveal.
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "library/studio.hpp"

namespace dubdesk {

// Sets the title (trimmed of white space, 1 to 120 characters, else "project.titleLength")
// and the short title (trimmed, cut to 60 characters, none when absent or blank) in
// project.json; every other field stays. The errors of project_dir and read_project;
// "project.fileMissing" ("file") when project.json is gone.
Status rename_project_task(const Studio& studio, std::string_view id, std::string_view title,
                           const std::optional<std::string>& short_title);

// Moves the project folder to ".trash/<id>-<stamp>" in the library under the project's
// claim ("project.busy" while a job holds it), then removes the separated stems from the
// moved folder. "io" when ".trash" cannot be made, "project.removeFailed" ("detail") when
// the move fails; the project then stays whole where it was.
Status delete_project(Studio& studio, std::string_view id);

// Opens the project's folder, or the library's without an id, in the file manager.
// The errors of project_dir or library_dir; "reveal.failed" ("detail") when the viewer
// cannot be started.
Status reveal_project(const Studio& studio, const std::optional<std::string>& id);

}  // namespace dubdesk

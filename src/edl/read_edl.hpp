#pragma once
// Reading an edit decision list the user picks for a project, against the film's timing.
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/host/dialogs.hpp"
#include "core/json/json.hpp"
#include "library/studio.hpp"

namespace dubdesk {

inline constexpr std::uint64_t kEdlMaxBytes = 4194304;

// {"name": the file's name, "ranges": the shifts}, or none when the dialog is cancelled.
// The errors of project_dir and read_json_file; "edl.noFilm" without film.json (before any
// dialog); "request.invalid" for a bad title; "file.unreadable" ("file", "detail");
// "edl.tooBig" ("mb") for a file over 4 MiB, which is never loaded; those of parse_edl.
Result<std::optional<Json>> read_edl(const Studio& studio, Dialogs& dialogs, std::string_view id,
                                     std::string title);

}  // namespace dubdesk

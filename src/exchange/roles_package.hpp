#pragma once
// The studio's side of a roles package: chosen roles of a project, their live lines, a
// reduced copy of the film settings, the voice chain and, on request, a small picture,
// packed into one file that an actor opens elsewhere. The first phase only reads and asks
// for the file; the second holds the project's claim while it packs.
#include <string>

#include "core/command/app_handle.hpp"
#include "core/error.hpp"
#include "core/json/json.hpp"
#include "exchange/exchange_options.hpp"
#include "library/studio.hpp"
#include "package/manifest.hpp"

namespace dubdesk {

// The package's "film.json": the film's settings that travel (null ones left out), the
// size 0 × 0 without a picture, "hasBed", "ai" empty and "built".
Json package_film(const Json& film, bool picture, bool bed);

// The package's "session.json": no lines, no takes, the voice chain ("fx", null when none).
Json package_session(const Json& session);

// null when the save dialog is cancelled, else {"file", "lines", "roles", "picture",
// "bed"}. Before the dialog: project_dir's, "project.fileMissing", the script's read
// errors, select_roles' and the title check's; after it: "project.busy", "request.invalid"
// "pre-roll is 0 to 60 s", load_project_bundle's, select_roles', project_uid's, the
// manifest check's, the writer's, "folder.unwritable" for the picture's scratch file,
// "ffmpeg.missing" and the proxy's. Sends "export" events: "proxy" up to 0.95, "pack"
// 0.95 with a picture, then "pack" 1.
Result<Json> exchange_roles_out(AppHandle& app, Studio& studio, const std::string& id,
                                const RolesOptions& options, std::string title);

}  // namespace dubdesk

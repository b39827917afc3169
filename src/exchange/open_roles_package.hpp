#pragma once
// The actor's side of a roles package: the package picked in an open-file dialog becomes
// a new project of the library. Everything that can be refused is refused while the
// package is only read; the project is built in a staging folder that one rename moves
// into the library, so a refused or failed open leaves the library as it was.
#include <optional>
#include <string>
#include <vector>

#include "core/command/app_handle.hpp"
#include "core/error.hpp"
#include "core/json/json.hpp"
#include "library/studio.hpp"
#include "package/manifest.hpp"

namespace dubdesk {

// The roles' names, each trimmed of white space, in manifest order, joined with ", ".
std::string join_role_names(const std::vector<ManifestRole>& roles);

// The new project's title: the trimmed source title, " · " and the role names, cut to
// its first 120 characters.
std::string roles_project_title(const Manifest& manifest);

// {"id": the new project's id, "preroll": the manifest's pre-roll or null}; none when the
// dialog is cancelled. The package's failures (open_package, the members), then
// "exchange.takesPackage" ("title") for a takes package, "exchange.corrupt" for film
// settings, a script or a session that do not fit ("film.json: no fps or frames",
// "film.json: bad clock or voice level", "script.json differs from the manifest", "no
// picture.mp4"), the script and session checks' errors, the staging folder's and the
// writers'. Sends the "job" events of kind "import": "copy" 0 and 0.9, "finish" 1.
Result<std::optional<Json>> exchange_open(AppHandle& app, const Studio& studio, std::string title);

}  // namespace dubdesk

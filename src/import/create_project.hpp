#pragma once
// New projects without a film: an empty one of a given length, or one built from a script
// document saved earlier. The documents are built in a staging folder that one rename
// puts in place, so a failed creation leaves nothing in the library.
#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/host/dialogs.hpp"
#include "core/json/json.hpp"
#include "library/studio.hpp"
#include "project/staging.hpp"

namespace dubdesk {

struct NewProjectRequest {
  std::string title;    // as typed
  double seconds = 0;   // the length of an empty project
  bool from_script = false;
  std::string dialog;   // the open dialog's title, used only with from_script
};

// The documents of a project without a film, before they are written.
struct CreatedProject {
  std::string id;
  std::string title;
  Json film;    // film.json
  Json script;  // script.json, its "title" set
};

// The largest script document a project is made from.
inline constexpr std::uintmax_t kMaxScriptDocument = 2 * 1024 * 1024;

// The documents for a title, a length and a script document ({"lines": []} without one):
// the checks of title, length and document in that order, the frame rate and length in
// frames, and the script checks. "project.titleLength", "project.duration",
// "script.notObject" or the script check's error.
Result<CreatedProject> plan_created_project(const Studio& studio, std::string title,
                                            double seconds, std::optional<Json> document);

// Writes film.json, script.json, session.json and project.json into the staging folder and
// moves it into the library under the id. The folder is removed on every failure.
Status store_created_project(const Studio& studio, StagingFolder staging,
                             const CreatedProject& project);

// The whole creation: the dialog when asked (none when it is cancelled), the plan, the
// staging folder and the commit. Gives the new id.
Result<std::optional<std::string>> create_project(const Studio& studio, Dialogs& dialogs,
                                                  NewProjectRequest request);

}  // namespace dubdesk

#pragma once
// The actor's side of the return: the takes of a project opened from a roles package,
// with their metadata and the room tone, packed into one takes package for the studio.
// The project is only read.
#include <string>

#include "core/command/app_handle.hpp"
#include "core/error.hpp"
#include "core/json/json.hpp"
#include "exchange/exchange_options.hpp"
#include "library/studio.hpp"

namespace dubdesk {

// null when the save dialog is cancelled, else {"file", "takes", "lines"}. Before the
// dialog: project_dir's, "exchange.notExchange" without the project's exchange.json,
// read_manifest's and the title check's; after it: those again, the roles manifest's check,
// "exchange.author" ("max" 60), load_project_bundle's, "internal" for a session that does
// not decode, "exchange.noTakes", the takes manifest's check and the writer's ("file.
// unreadable" for a take gone while packed). Sends "export" "pack" events: i / n before
// the i-th take is copied, then 1.
Result<Json> exchange_return(AppHandle& app, Studio& studio, const std::string& id,
                             const ReturnOptions& options, std::string title);

}  // namespace dubdesk

#pragma once
// The studio's side of a returned exchange: the picked items of an inspected takes package
// or folder stored as new takes of the lines they were matched to, and the package's room
// tone adopted when asked.
#include <cstdint>
#include <string>
#include <variant>

#include "core/command/app_handle.hpp"
#include "core/error.hpp"
#include "core/json/json.hpp"
#include "exchange/exchanges.hpp"
#include "exchange/import/import_options.hpp"
#include "library/studio.hpp"

namespace dubdesk {

// The source an inspection kept under its token.
using ExchangeSource = std::variant<PackageSource, FolderSource>;

// The report {"batch", "added", "skipped", "failed", "roomTone"}. project_dir's;
// script.json's read errors and "project.fileMissing"; "request.invalid" "nothing to
// import" for no or more than 4000 picks, "pick <item> to line <line>" for an item picked
// twice or a line the script lacks, all before anything is written; "io" when the takes
// folder cannot be made; the staging's, the commit's and the room tone adoption's (the
// committed takes stay then).
Result<Json> import_takes(Studio& studio, const std::string& id, const ExchangeSource& source,
                          const ImportOptions& options);

// import_takes for the source kept under the token, between the "job" events "import"
// "takes" 0 and 1. "exchange.stale", without an event, when the token is unknown or was
// given for another project; "internal" "poisoned lock".
Result<Json> exchange_import_task(AppHandle& app, Studio& studio, Exchanges& exchanges, const std::string& id,
                                  std::uint64_t token, const ImportOptions& options);

}  // namespace dubdesk

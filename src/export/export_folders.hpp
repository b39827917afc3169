#pragma once
// The folders the exports write into outside the project: where their folder dialogs
// start, and the refusal of a destination inside the project itself. (folder_error of
// core/file_names.hpp turns a failed folder operation into the error record.)
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/error.hpp"
#include "library/studio.hpp"

namespace dubdesk {

// The folder named by the "origin" text of the project's project.json when a folder is
// there; none for anything else (a bad or unknown id included), reporting nothing.
std::optional<std::filesystem::path> project_origin_folder(const Studio& studio,
                                                           std::string_view id);

// The folder's canonical absolute path, links followed. "folder.unwritable" ("folder": the
// path as given, "detail") when it cannot be resolved, also when it does not exist.
Result<std::filesystem::path> canonical_folder(const std::filesystem::path& folder);

// Resolves the destination, then the project folder (their errors in that order), and
// refuses with "delivery.ownFolder" a destination that is the project folder or lies in
// it, compared by whole path components (a sibling named like the project's start is no
// part of it). The canonical destination otherwise.
Result<std::filesystem::path> outside_project(const std::filesystem::path& destination,
                                              const std::filesystem::path& project);

}  // namespace dubdesk

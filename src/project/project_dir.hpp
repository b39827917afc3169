#pragma once
// From the library state to folders: the chosen library and a project's folder in it.
#include <filesystem>
#include <string_view>

#include "core/error.hpp"
#include "project/project_registry.hpp"

namespace dubdesk {

// A copy of the chosen library folder; "library.notChosen" when none is chosen, "internal"
// "poisoned lock" when a holder of the library lock failed.
Result<std::filesystem::path> library_dir(const ProjectRegistry& registry);

// The project's folder in the library. "request.invalid" "bad project id" for an id that
// breaks the id rule (checked before the library is consulted); the errors of
// library_dir; "project.missing" when the folder holds no regular file "project.json"
// (links followed).
Result<std::filesystem::path> project_dir(const ProjectRegistry& registry, std::string_view id);

// True for a folder entry named ".processed-old-" or longer names beginning with it: a
// replaced "processed" folder that was being removed.
bool is_processed_old(const std::filesystem::path& entry);

}  // namespace dubdesk

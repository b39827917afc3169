#pragma once
// The captures still in the journal, whatever left them there: a crash, a failed upload,
// or a recording going on now.
#include <filesystem>
#include <optional>

#include "core/json/json.hpp"
#include "journal/journal.hpp"
#include "takes/store_take.hpp"

namespace dubdesk {

// The entry of one folder of the journal root: {"capture", "project", "line", "rate",
// "started", "title" (of the project's project.json, null when it cannot be had),
// "seconds" (every block file's samples over the rate)}; none when the folder is not a
// capture whose head and blocks can be read.
std::optional<Json> read_journal_entry(const Journal& journal, const ProjectFolder& project_folder,
                                       const std::filesystem::path& entry);

// Every capture of the journal as an array of entries, oldest "started" first (the
// listing's order among equal ones); empty when the root cannot be listed. Never fails.
Json list_journal(const Journal& journal, const ProjectFolder& project_folder);

}  // namespace dubdesk

#pragma once
// The check of a session against its script and the files on disk.
#include <filesystem>
#include <string>
#include <unordered_set>

#include "core/error.hpp"
#include "session/session_document.hpp"

namespace dubdesk {

// Drops the states of lines the script no longer has, clears stars and approvals whose
// take files are gone, drops references and room tones whose files are gone, checks the
// limits, names and take metadata, and brings the voice chains to the current recipe.
// The first failure ends the check; what was pruned before it stays pruned.
Status validate_session(Session& session, const std::unordered_set<std::string>& line_ids,
                        const std::filesystem::path& takes_dir);

}  // namespace dubdesk

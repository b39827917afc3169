#pragma once
// The summary of the package a project was opened from, as the editor shows it.
#include <filesystem>

#include "core/json/json.hpp"

namespace dubdesk {

// {"source": the source title, "roles": the roles, "preroll": seconds or null} from the
// project's "exchange.json" when it reads (repeated keys refused), decodes and passes the
// manifest check; null otherwise. Never fails.
Json project_exchange_info(const std::filesystem::path& project);

}  // namespace dubdesk

#pragma once
// Looking at returned takes before they enter a project: a takes package or a folder of
// WAV files, picked in a dialog, compared with the open project and kept under a token.
#include <cstdint>
#include <optional>
#include <string>

#include "core/command/app_handle.hpp"
#include "core/error.hpp"
#include "core/json/json.hpp"
#include "exchange/exchanges.hpp"
#include "library/studio.hpp"

namespace dubdesk {

// The inspection with its "token" last; none when the dialog is cancelled (no token is
// taken then, nor on a refusal). The title check's, then project_dir's, then those of
// inspect_folder or inspect_package; "internal" "poisoned lock".
Result<std::optional<Json>> exchange_inspect(AppHandle& app, Studio& studio, Exchanges& exchanges,
                                             const std::string& id, bool folder, std::string title);

// Forgets the token's entry; an unknown token is no error. "internal" "poisoned lock".
Status exchange_drop(Exchanges& exchanges, std::uint64_t token);

}  // namespace dubdesk

#pragma once
// The save dialog of the package commands: one filter over ".dubdesk", which the chosen
// name gets in place of its own extension.
#include <filesystem>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/host/dialogs.hpp"

namespace dubdesk {

inline constexpr const char* kPackageFilterName = "Halvorne Dubdesk";

// The package's path; none when the dialog is cancelled. The title is checked before it
// shows (check_dialog_title); save_target's refusal of a renamed name that exists.
Result<std::optional<std::filesystem::path>> save_package_dialog(Dialogs& dialogs, std::string title,
                                                                 std::string suggested_name);

}  // namespace dubdesk

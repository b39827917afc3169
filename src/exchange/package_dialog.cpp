/*
 * Asks for the place to save a package and returns a path with the package extension. The title is
 * checked first, so a bad one is refused without showing a dialog, and save_target then settles
 * the final name from the user's choice.
 */
#include "exchange/package_dialog.hpp"

#include <utility>

#include "core/file_extension.hpp"

namespace dubdesk {

Result<std::optional<std::filesystem::path>> save_package_dialog(Dialogs& dialogs, std::string title,
                                                                 std::string suggested_name) {
  auto checked = check_dialog_title(std::move(title));
  if (!checked) return Unexpected(std::move(checked).error());
  DialogRequest request;
  request.title = std::move(*checked);
  request.filters = {FileFilter{kPackageFilterName, {"dubdesk"}}};
  request.suggested_name = std::move(suggested_name);
  const auto chosen = dialogs.save_file(request);
  // Cancelling is a success with an empty path, which callers must tell apart from an error.
  if (!chosen) return std::optional<std::filesystem::path>();
  auto target = save_target(*chosen, "dubdesk");
  if (!target) return Unexpected(std::move(target).error());
  return std::optional<std::filesystem::path>(std::move(*target));
}

}  // namespace dubdesk

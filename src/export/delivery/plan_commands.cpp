#include "export/delivery/plan_commands.hpp"

#include <utility>

#include "export/delivery/delivery_builder.hpp"
#include "export/export_folders.hpp"

namespace dubdesk {

Result<Json> plan_stems(Studio& studio, Plans& plans, Dialogs& dialogs, const std::string& id,
                        const PackageOptions& options, std::string title) {
  auto checked = check_dialog_title(std::move(title));
  if (!checked) return Unexpected(std::move(checked).error());
  const auto chosen =
      dialogs.pick_folder(DialogRequest{std::move(*checked), {}, project_origin_folder(studio, id), {}});
  if (!chosen) return Json(nullptr);
  auto plan = stems_package_plan(studio, id, *chosen, options);
  if (!plan) return Unexpected(std::move(plan).error());
  auto token = keep_plan(plans, PlanRequest{id, *chosen, options});
  if (!token) return Unexpected(std::move(token).error());
  (*plan)["token"] = *token;
  return plan;
}

Status drop_plan(Plans& plans, std::uint64_t token) {
  auto taken = take_plan(plans, token);
  if (!taken) return Unexpected(std::move(taken).error());
  return {};
}

}  // namespace dubdesk

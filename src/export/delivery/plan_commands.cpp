/*
 * Planning and writing are separate calls joined by a token. The first stores the project,
 * destination and options; the second takes them out again and works from those, so the caller
 * cannot change them in between.
 */
#include "export/delivery/plan_commands.hpp"

#include <utility>

#include "core/job/job.hpp"
#include "export/delivery/delivery_builder.hpp"
#include "export/delivery/delivery_write.hpp"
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
  // Reached only once planning succeeded. The request is kept, not the plan, since the writer
  // prepares the delivery afresh.
  auto token = keep_plan(plans, PlanRequest{id, *chosen, options});
  if (!token) return Unexpected(std::move(token).error());
  (*plan)["token"] = *token;
  return plan;
}

Result<Json> export_stems(Studio& studio, Plans& plans, Emitter& emitter, const JobTicket& ticket,
                          const std::string& id, std::uint64_t token) {
  auto taken = take_plan(plans, token);
  if (!taken) return Unexpected(std::move(taken).error());
  // The empty case is tested first, because the project comparison reads through the held value.
  if (!*taken || (**taken)->id != id) return Unexpected(error_new(ErrorCode::DeliveryPlanStale));
  // Refers into what taken holds, so taken must live until the write has ended.
  const PlanRequest& request = ***taken;
  Job job(emitter, id, "export", ticket);
  // The stage is the line being written; a cancel ends the writing before the next one.
  const DeliveryProgress progress = [&job](std::uint64_t done, std::uint64_t total, std::string_view stage) {
    // An empty delivery counts as complete, which also avoids dividing zero by zero.
    job.send(stage, total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total));
    return job.check();
  };
  auto written = stems_package_write(studio, id, request.destination, request.options, progress);
  if (!written) return Unexpected(ticket.failure(std::move(written).error()));
  return written;
}

Status drop_plan(Plans& plans, std::uint64_t token) {
  auto taken = take_plan(plans, token);
  if (!taken) return Unexpected(std::move(taken).error());
  return {};
}

}  // namespace dubdesk

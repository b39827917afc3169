/*
 * Records the answer on error reports and usage events and brings the stored data into line with
 * it. The new state is built as a copy under the state lock and handed to save_telemetry with the
 * old one. Queued reports are dropped only after that save succeeded and the lock is released.
 */
#include <algorithm>

#include <fmt/format.h>

#include "app/inline_commands.hpp"
#include "core/files.hpp"
#include "telemetry/outbox.hpp"
#include "telemetry/session_log.hpp"

namespace dubdesk {
namespace {

constexpr std::string_view kReportsPath = "/v1/reports";

// Queued problem reports go, and so does every file that no longer reads as a request.
void drop_queued_reports(const std::filesystem::path& outbox) {
  for (const auto& file : list_outbox(outbox)) {
    auto item = read_outbox_item(file.path);
    // Kept are files that could not be read and requests for another path; an item that reads as
    // empty falls through to the discard.
    if (item && (!*item || (*item)->path != kReportsPath)) continue;
    discard_path(file.path);
  }
}

}  // namespace

Result<Json> telemetry_consent(CommandEnv&, bool errors, bool usage, Telemetry& telemetry) {
  if (!telemetry.core) return Unexpected(error_invalid("this build has no telemetry"));
  TelemetryCore& core = *telemetry.core;
  {
    auto state = core.state.lock();
    if (!state) return Unexpected(std::move(state.error()));
    const std::int64_t now = core.clock();
    TelemetryState next = **state;
    next.asked = true;
    next.errors = errors;
    next.usage = usage;
    if (usage) {
      // The funnel keeps its entry when usage is refused later, so agreeing a second time queues
      // no second install event.
      if (std::find(next.funnel.begin(), next.funnel.end(), "install") == next.funnel.end()) {
        next.funnel.emplace_back("install");
        next.pending.push_back(Event{"install", now, std::nullopt});
      }
    } else {
      next.pending.clear();
      next.today.clear();
      core.events_epoch.fetch_add(1);
    }
    if (auto saved = save_telemetry(core.state_file, **state, std::move(next)); !saved) {
      return Unexpected(std::move(saved.error()));
    }
  }
  if (!errors) drop_queued_reports(core.outbox);
  log_line(telemetry, fmt::format("consent errors={} usage={}", errors, usage));
  return prefs_json(current_prefs(telemetry));
}

}  // namespace dubdesk

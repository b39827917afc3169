#pragma once
// Problem reports: short, scrubbed accounts of one failure, queued in the outbox for the
// worker to deliver.
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "telemetry/telemetry.hpp"

namespace dubdesk {

struct Report {
  std::string kind;  // "js", "fault" (from the page) or "panic"
  std::optional<std::string> code;
  std::optional<std::string> message;
  std::optional<std::vector<std::string>> stack;
  std::optional<std::string> action;
};

// Whether to wait for the locks (the command) or give up at once with "busy" (a crash).
enum class ReportWait { Wait, GiveUp };

// Checks a report of the page (kind and code, sizes; an ill-formed action is dropped) and
// files it.
Status check_report(const Telemetry& telemetry, Report report);

// Files one report unless error reports were refused, it was filed before in this run, or
// 30 were filed already: scrubbed, cut to its limits and queued under "/v1/reports".
Status send_report(const Telemetry& telemetry, Report report, ReportWait wait);

}  // namespace dubdesk

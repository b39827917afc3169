#pragma once
// The line report: per actor, per role without an actor and for lines without a role, how
// many of the script's lines are done, left and in each review state, and how many
// approvals no longer match the line's text; then the totals.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "library/studio.hpp"

namespace dubdesk {

enum class ReportKind { Actor, NoActor, NoRole, Total };

struct LineReport {
  ReportKind kind = ReportKind::Total;
  std::string actor;               // actor rows only
  std::vector<std::string> roles;  // role names in the order first met, each once
  std::uint64_t lines = 0;
  std::uint64_t done = 0;
  std::uint64_t left = 0;
  std::uint64_t todo = 0;
  std::uint64_t recorded = 0;
  std::uint64_t review = 0;
  std::uint64_t retake = 0;
  std::uint64_t stale = 0;
  bool operator==(const LineReport&) const = default;
};

// The group rows in the order of their first line, then one "total" row. Reads the
// project's script.json, session.json and the names in its "takes" folder; a missing one
// counts as empty. The errors of project_dir, read_json_file and read_session;
// "take.listUnreadable" ("detail") when the takes folder exists but cannot be listed.
Result<std::vector<LineReport>> build_line_report(const Studio& studio, std::string_view id);

// {"kind", "actor", "roles", "lines", "done", "left", "todo", "recorded", "review",
// "retake", "stale"}.
Json line_report_to_json(const LineReport& row);

}  // namespace dubdesk

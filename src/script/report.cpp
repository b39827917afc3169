/*
 * Builds the line report from a project's script, session and take file names. Each line that is
 * not cut is matched to its role, put in a group by actor, role or neither, given a status and a
 * stale flag, and counted in its group's row. The totals are then summed from the finished rows.
 * The helpers above build_line_report compare JSON ids, list the lines with takes and decide
 * whether an approval still holds.
 */
#include "script/report.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "core/files.hpp"
#include "core/json/writer.hpp"
#include "core/utf8.hpp"
#include "core/utf8_text.hpp"
#include "project/project_dir.hpp"
#include "session/session_document.hpp"
#include "takes/take_files.hpp"
#include "takes/text_key.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

// Unsigned, negative and fractional numbers are three kinds: 1 and 1.0 differ, while a
// non-negative value stored signed is the same as its unsigned form.
int number_kind(const Json& value) {
  if (value.is_number_float()) return 2;
  // The unsigned test comes first because a value above the signed range could look negative when
  // read as int64.
  if (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() < 0)
    return 1;
  return 0;
}

// The same JSON type and the same value; containers element by element, in order.
bool same_json(const Json& a, const Json& b) {
  if (a.is_number() && b.is_number()) {
    if (number_kind(a) != number_kind(b)) return false;
    switch (number_kind(a)) {
      case 2:
        return a.get<double>() == b.get<double>();
      case 1:
        return a.get<std::int64_t>() == b.get<std::int64_t>();
      default:
        return a.get<std::uint64_t>() == b.get<std::uint64_t>();
    }
  }
  // Two numbers were settled above, so a number against any other type ends here: the id 1 does
  // not match the id "1".
  if (a.type() != b.type()) return false;
  if (a.is_array() || a.is_object()) {
    if (a.size() != b.size()) return false;
    auto left = a.items().begin();
    auto right = b.items().begin();
    for (; left != a.items().end(); ++left, ++right) {
      if (a.is_object() && left.key() != right.key()) return false;
      if (!same_json(left.value(), right.value())) return false;
    }
    return true;
  }
  return a == b;
}

// Gives null for a missing key or a non-object, while a stored JSON null gives a valid pointer, so
// callers that care test is_null too. The pointer lives no longer than `object`.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::string text_or_empty(const Json* value) {
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// The line ids that have at least one take file in the folder.
Result<std::set<std::string, std::less<>>> lines_with_take_files(const fs::path& folder) {
  std::set<std::string, std::less<>> lines;
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  if (ec == std::errc::no_such_file_or_directory) return lines;
  const auto unreadable = [](const std::error_code& cause) {
    return Unexpected(error_new(ErrorCode::TakeListUnreadable).with_detail(cause));
  };
  if (ec) return unreadable(ec);
  for (; entries != fs::directory_iterator(); entries.increment(ec)) {
    if (ec) return unreadable(ec);
    const std::string name = utf8_lossy(entries->path().filename().native());
    if (const auto take = parse_take_name(name)) lines.emplace(take->line);
  }
  // A failed increment turns the iterator into the end iterator, which leaves the loop before the
  // check inside it runs. Without this check a broken listing would pass as complete.
  if (ec) return unreadable(ec);
  return lines;
}

// Asked for approved lines. The approval is stale when the star or the approved take is missing or
// the two differ. Otherwise the text key stored with the take is compared with one computed from
// the line's present text and the take's variant; an unknown take, or one without a usable key,
// leaves nothing to compare and counts as not stale.
bool is_stale(const Json& line, const LineState& state, const Session& session) {
  if (!state.star || !state.approved || *state.star != *state.approved) return true;
  const auto take = session.takes.find(*state.approved);
  if (take == session.takes.end() || !take->second.text_key ||
      *take->second.text_key == empty_text_key)
    return false;
  return *take->second.text_key != text_key(line, take->second.variant);
}

void count_line(LineReport& row, LineStatus status, bool stale) {
  ++row.lines;
  if (status == LineStatus::Approved && !stale) {
    ++row.done;
  } else {
    ++row.left;
  }
  switch (status) {
    case LineStatus::Todo:
      ++row.todo;
      break;
    case LineStatus::Recorded:
      ++row.recorded;
      break;
    case LineStatus::Review:
      ++row.review;
      break;
    case LineStatus::Retake:
      ++row.retake;
      break;
    case LineStatus::Approved:
      break;
  }
  if (stale) ++row.stale;
}

void add_into(LineReport& total, const LineReport& row) {
  total.lines += row.lines;
  total.done += row.done;
  total.left += row.left;
  total.todo += row.todo;
  total.recorded += row.recorded;
  total.review += row.review;
  total.retake += row.retake;
  total.stale += row.stale;
}

const char* kind_text(ReportKind kind) {
  switch (kind) {
    case ReportKind::Actor:
      return "actor";
    case ReportKind::NoActor:
      return "noActor";
    case ReportKind::NoRole:
      return "noRole";
    case ReportKind::Total:
      break;
  }
  return "total";
}

}  // namespace

Result<std::vector<LineReport>> build_line_report(const Studio& studio, std::string_view id) {
  auto folder = project_dir(studio, id);
  if (!folder) return Unexpected(std::move(folder.error()));
  auto script_file = read_json_file(*folder / "script.json");
  if (!script_file) return Unexpected(std::move(script_file.error()));
  const Json script = script_file->value_or(Json::object());
  auto session_file = read_session(*folder / "session.json");
  if (!session_file) return Unexpected(std::move(session_file.error()));
  const Session session = session_file->value_or(Session{});
  auto taken = lines_with_take_files(*folder / "takes");
  if (!taken) return Unexpected(std::move(taken.error()));

  const Json* roles = member(script, "roles");
  const Json* lines = member(script, "lines");
  // Stands in for a missing or malformed list, so the loops need no null checks. It must live as
  // long as the two pointers.
  const Json no_items = Json::array();
  if (roles == nullptr || !roles->is_array()) roles = &no_items;
  if (lines == nullptr || !lines->is_array()) lines = &no_items;

  std::vector<LineReport> rows;
  std::unordered_map<std::string, std::size_t> group_of;  // group key -> row index
  for (const Json& line : *lines) {
    // Any "cut" value other than null leaves the line out of the report, even false.
    if (const Json* cut = member(line, "cut"); cut != nullptr && !cut->is_null()) continue;
    const std::string line_id = text_or_empty(member(line, "id"));

    const Json* role = nullptr;
    if (const Json* role_id = member(line, "roleId"); role_id != nullptr && !role_id->is_null()) {
      const auto found = std::find_if(roles->begin(), roles->end(), [&](const Json& candidate) {
        const Json* candidate_id = member(candidate, "id");
        return candidate_id != nullptr && same_json(*candidate_id, *role_id);
      });
      // A role id that matches no role leaves `role` null, so the line is counted with those that
      // have no role. With duplicate ids the first role wins.
      if (found != roles->end()) role = &*found;
    }

    LineReport group;
    // The prefixes keep an actor apart from a role id with the same text, and the empty key is the
    // group without a role. Two roles with the actors "Ann" and " Ann " share the key "a:Ann" and
    // so one row. The role ids 7 and "7" stay apart, because the JSON text of the second keeps its
    // quotes.
    std::string key;
    const std::string actor = role ? text_or_empty(member(*role, "actor")) : std::string();
    const std::string_view trimmed = trim_white_space(actor);
    if (!trimmed.empty()) {
      group.kind = ReportKind::Actor;
      group.actor = std::string(trimmed);
      key = "a:" + group.actor;
    } else if (role != nullptr) {
      // `role` was found by its id, so this member is present.
      const Json* role_id = member(*role, "id");
      auto id_text = json_text(*role_id, JsonLayout::Compact);
      if (!id_text) return Unexpected(error_from_json(id_text.error()));
      group.kind = ReportKind::NoActor;
      key = "r:" + *id_text;
    } else {
      group.kind = ReportKind::NoRole;
    }
    // The map holds an index rather than a pointer because push_back may move the rows. For a new
    // key, rows.size() is the position the row is about to take.
    const auto [slot, created] = group_of.try_emplace(key, rows.size());
    if (created) rows.push_back(std::move(group));
    LineReport& row = rows[slot->second];

    if (role != nullptr) {
      std::string name = text_or_empty(member(*role, "name"));
      if (std::find(row.roles.begin(), row.roles.end(), name) == row.roles.end())
        row.roles.push_back(std::move(name));
    }

    // Only a stored state can say approved, so `state` is set whenever stale is asked.
    const auto found = session.lines.find(line_id);
    const LineState* state = found == session.lines.end() ? nullptr : &found->second;
    // A take file on disk is enough for Recorded, but a status stored in the session overrides it:
    // a line with takes and a stored Retake counts as a retake.
    LineStatus status = taken->contains(line_id) ? LineStatus::Recorded : LineStatus::Todo;
    if (state != nullptr && state->status) status = *state->status;
    const bool stale = status == LineStatus::Approved && is_stale(line, *state, session);
    count_line(row, status, stale);
  }

  // Summed before it is appended, so the total does not count itself. A script without lines gives
  // this one row, with zeros.
  LineReport total;
  for (const LineReport& row : rows) add_into(total, row);
  rows.push_back(std::move(total));
  return rows;
}

Json line_report_to_json(const LineReport& row) {
  return Json{{"kind", kind_text(row.kind)}, {"actor", row.actor}, {"roles", row.roles},
              {"lines", row.lines},          {"done", row.done},   {"left", row.left},
              {"todo", row.todo},            {"recorded", row.recorded},
              {"review", row.review},        {"retake", row.retake}, {"stale", row.stale}};
}

}  // namespace dubdesk

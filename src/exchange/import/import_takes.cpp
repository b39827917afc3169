/*
 * Carries out an import from an inspected source. The task finds the source by its token and
 * brackets the work with progress events; the import itself then reads the script, checks the
 * picks, stages the takes, commits them and adopts a room tone if staging returned one. The order
 * matters: refusable input is caught before the takes folder is created, and nothing is committed
 * until staging has succeeded as a whole.
 */
#include "exchange/import/import_takes.hpp"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "core/file_names.hpp"
#include "core/files.hpp"
#include "core/job/job.hpp"
#include "core/json/script_line_ids.hpp"
#include "exchange/import/commit_takes.hpp"
#include "exchange/import/import_steps.hpp"
#include "exchange/import/room_tone_adoption.hpp"
#include "exchange/project_uid.hpp"
#include "import/import_jobs.hpp"
#include "project/project_dir.hpp"
#include "takes/line_lookup.hpp"
#include "takes/script_revision.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kMaxPicks = 4000;

// The map points into `script` and copies nothing, so the script must outlive it unchanged.
// Entries without a string id are passed over, and the first line wins when an id repeats. Without
// a "lines" array the map is empty.
std::map<std::string, const Json*> lines_by_id(const Json& script) {
  std::map<std::string, const Json*> lines;
  const auto found = script.is_object() ? script.find("lines") : script.end();
  if (!script.is_object() || found == script.end() || !found->is_array()) return lines;
  for (const Json& line : *found) {
    if (!line.is_object()) continue;
    const auto id = line.find("id");
    if (id != line.end() && id->is_string()) lines.emplace(id->get<std::string>(), &line);
  }
  return lines;
}

// The checks that need no file, before anything is written. A line id that could not name
// a take file (the script's own, but a path all the same) is no line here.
Status check_picks(const ImportWork& work) {
  const auto& picks = work.options.picks;
  // An empty list and one of more than 4000 picks get the same refusal.
  if (picks.empty() || picks.size() > kMaxPicks) return Unexpected(error_invalid("nothing to import"));
  std::set<std::uint64_t> seen;
  for (const Pick& pick : picks) {
    // An item may be picked once only, though several items may go to one line: items 0 and 1 to
    // the same line pass, while item 0 listed twice is refused at its second pick.
    if (!seen.insert(pick.item).second || !work.line_ids.contains(pick.line) || !is_line_id(pick.line)) {
      return Unexpected(error_invalid("pick " + std::to_string(pick.item) + " to line " + pick.line));
    }
  }
  return {};
}

}  // namespace

Result<Json> import_takes(Studio& studio, const std::string& id, const ExchangeSource& source,
                          const ImportOptions& options) {
  auto project = project_dir(studio, id);
  if (!project) return Unexpected(std::move(project).error());
  auto read = read_json_file(*project / "script.json");
  if (!read) return Unexpected(std::move(read).error());
  if (!*read) return Unexpected(error_new(ErrorCode::ProjectFileMissing).with_string("file", "script.json"));
  // Moved into its final place before the line map is built, because `work.lines` keeps pointers
  // into it until the room tone step.
  const Json script = std::move(**read);
  ImportWork work{studio,
                  *project,
                  *project / "takes",
                  options,
                  script_line_ids(script),
                  lines_by_id(script),
                  static_cast<std::uint32_t>(std::min<std::uint64_t>(script_revision(script), UINT32_MAX)),
                  {}};
  // The batch is still empty at this point; it is filled in below, before staging, which marks the
  // takes with it.
  if (auto checked = check_picks(work); !checked) return Unexpected(std::move(checked).error());
  if (const std::error_code made = create_folder_all(work.takes)) return Unexpected(error_io(made));
  work.batch = "x" + new_uid(id, 12);

  auto staged = std::holds_alternative<FolderSource>(source)
                    ? stage_folder_picks(work, std::get<FolderSource>(source))
                    : stage_package_picks(work, std::get<PackageSource>(source));
  if (!staged) return Unexpected(std::move(staged).error());
  CommitOutcome committed;
  // Staging a folder can succeed with no takes when each file failed; the commit is then skipped
  // and the report still lists the failures.
  if (!staged->takes.empty()) {
    auto outcome = commit_staged_takes(work.project, std::move(staged->takes));
    if (!outcome) return Unexpected(std::move(outcome).error());
    committed = std::move(*outcome);
  }
  Json room_tone = nullptr;
  if (staged->room_tone) {
    // Adoption follows the commit, so the takes are already in the session when it runs, and an
    // error from it is returned in place of the report.
    const auto roles = room_tone_roles(staged->roles, script_role_ids(script), options.picks, work.lines);
    auto adopted = adopt_room_tone(studio, id, work.project, *staged->room_tone, staged->author, roles);
    if (!adopted) return Unexpected(std::move(adopted).error());
    room_tone = std::move(*adopted);
  }
  return Json{{"batch", work.batch},
              {"added", std::move(committed.added)},
              {"skipped", committed.skipped},
              {"failed", std::move(staged->failed)},
              {"roomTone", std::move(room_tone)}};
}

Result<Json> exchange_import_task(AppHandle& app, Studio& studio, Exchanges& exchanges, const std::string& id,
                                  std::uint64_t token, const ImportOptions& options) {
  // The lock is held only for the lookup. The shared pointer keeps the entry alive through the
  // long import even if it is dropped or pushed out of the table meanwhile.
  std::shared_ptr<const ExchangeEntry> entry;
  {
    auto entries = exchanges.entries.lock();
    if (!entries) return Unexpected(std::move(entries).error());
    const auto found = (*entries)->find(token);
    if (found != (*entries)->end()) entry = found->second;
  }
  // An unknown token and a token inspected for another project are answered alike.
  if (!entry || entry->project != id) return Unexpected(error_new(ErrorCode::ExchangeStale));
  // The import cannot be cancelled: its ticket never goes stale.
  const JobCounter uncancelled;
  Job job(app.emitter, id, std::string(kImportJob), uncancelled.join());
  job.send("takes", 0);
  auto report = import_takes(studio, id, entry->source, options);
  // Sent on failure too, since the result is returned only afterwards, so the progress reaches its
  // end either way.
  job.send("takes", 1);
  return report;
}

}  // namespace dubdesk

#include "exchange/import/commit_takes.hpp"

#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "core/commit.hpp"
#include "core/files.hpp"
#include "project/project_lock.hpp"
#include "takes/json_object_file.hpp"
#include "takes/put_take.hpp"
#include "takes/take_numbers.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

struct KeptTake {
  std::string file;
  StagedTake* take;
  Json meta;  // as stored under "takes"
};

std::set<std::string> stored_captures(const Json& table) {
  std::set<std::string> captures;
  for (const auto& [name, entry] : table.items()) {
    if (!entry.is_object()) continue;
    const auto capture = entry.find("capture");
    if (capture != entry.end() && capture->is_string()) captures.insert(capture->get<std::string>());
  }
  return captures;
}

void remove_moved(const fs::path& takes, const std::vector<KeptTake>& kept, std::size_t moved) {
  for (std::size_t i = 0; i < moved; ++i) discard_path(takes / kept[i].file);
}

}  // namespace

Result<CommitOutcome> commit_staged_takes(const fs::path& project, std::vector<StagedTake> staged) {
  auto lock = lock_project(project);
  if (!lock) return Unexpected(std::move(lock).error());
  const fs::path session_path = project / "session.json";
  const fs::path takes = project / "takes";
  auto loaded = load_json_file(session_path);
  if (!loaded) return Unexpected(std::move(loaded).error());
  Json session = *loaded ? std::move(**loaded) : Json::object();
  if (!session.contains("takes") || !session["takes"].is_object()) session["takes"] = Json::object();
  if (!session.contains("lines")) session["lines"] = Json::object();
  Json& table = session["takes"];

  CommitOutcome outcome;
  std::set<std::string> captures = stored_captures(table);
  std::vector<StagedTake*> fresh;
  for (StagedTake& take : staged) {
    // A skipped take's staged file goes with the list.
    if (take.meta.capture && !captures.insert(*take.meta.capture).second) {
      ++outcome.skipped;
      continue;
    }
    fresh.push_back(&take);
  }
  if (fresh.empty()) return outcome;
  if (table.size() + fresh.size() > kMaxSessionTakes) {
    return Unexpected(error_new(ErrorCode::TakeNotSaved).with_detail("too many takes"));
  }

  TakeNumbers numbers(takes, table);
  std::vector<KeptTake> kept;
  kept.reserve(fresh.size());
  // The numbers avoid every name of the table, so each name is new and is appended without
  // the ordered object's linear search for it, which made a large import quadratic.
  auto& entries = table.get_ref<Json::object_t&>();
  entries.reserve(entries.size() + fresh.size());
  for (StagedTake* take : fresh) {
    std::string file = take->line + "-t" + std::to_string(numbers.take(take->line)) + ".wav";
    Json value = take_meta_to_value(take->meta);
    entries.emplace_back(file, value);
    kept.push_back(KeptTake{std::move(file), take, std::move(value)});
  }
  // The files first, then the one write that names them all: a failure on the way removes
  // the files moved so far, so the session never names a take that is not there.
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (auto moved = rename_no_replace(kept[i].take->staged(), takes / kept[i].file); !moved) {
      remove_moved(takes, kept, i);
      return Unexpected(error_new(ErrorCode::TakeNotSaved).with_detail(moved.error().message()));
    }
    kept[i].take->committed();
  }
  sync_folder(takes);
  if (auto written = write_json_pretty(session_path, session); !written) {
    remove_moved(takes, kept, kept.size());
    return Unexpected(std::move(written).error());
  }
  for (const KeptTake& entry : kept) {
    const double seconds = entry.take->seconds;
    outcome.added.push_back(Json{{"file", entry.file},
                                 {"line", entry.take->line},
                                 {"seconds", std::isfinite(seconds) ? Json(seconds) : Json(nullptr)},
                                 {"meta", entry.meta},
                                 {"chosen", entry.take->chosen}});
  }
  return outcome;
}

}  // namespace dubdesk

/*
 * Lists, saves and deletes a project's named mix versions. Each command finds the project's
 * folder, takes its lock, reads the store, changes and writes it if needed, and answers through
 * visible_snapshots with the script at hand. The lock lives in `held` until the command returns,
 * so reading, changing and writing the store form one step for others that take the lock.
 */
#include "mix/mix_snapshots.hpp"

#include <algorithm>
#include <utility>

#include "core/files.hpp"
#include "core/time_stamp.hpp"
#include "core/utf8_text.hpp"
#include "mix/mix_checks.hpp"
#include "project/project_dir.hpp"
#include "project/project_lock.hpp"

namespace dubdesk {

// Trimming comes before counting, so blanks at the ends do not use up the limit, and a name of
// nothing but blanks has length 0 and is refused.
Result<std::string> snapshot_name(std::string_view given) {
  const std::string_view name = trim_white_space(given);
  const std::size_t length = char_count(name);
  if (length < 1 || length > kMaxSnapshotName || has_control_char(name)) {
    return Unexpected(error_new(ErrorCode::MixSnapshotName).with_number("max", kMaxSnapshotName));
  }
  return std::string(name);
}

// An absent file reads as an empty optional, not as a failure, and is turned into an error here.
Result<Json> read_script_value(const std::filesystem::path& folder) {
  auto script = read_json_file(folder / "script.json");
  if (!script) return Unexpected(std::move(script).error());
  if (!*script) {
    return Unexpected(error_new(ErrorCode::ProjectFileMissing).with_string("file", "script.json"));
  }
  return std::move(**script);
}

// Takes the list by value because check_mix prunes each mix in place and the strings are moved
// out. Walking backwards over a list stored oldest first gives the newest first.
Json visible_snapshots(std::vector<Snap> list, const Json& script) {
  Json answer = Json::array();
  for (auto snap = list.rbegin(); snap != list.rend(); ++snap) {
    // Pruned for the answer only: the file keeps what was stored.
    if (!check_mix(snap->mix, script)) continue;
    Json value = Json::object();
    value["id"] = std::move(snap->id);
    value["name"] = std::move(snap->name);
    value["at"] = std::move(snap->at);
    value["mix"] = mix_to_value(snap->mix);
    answer.push_back(std::move(value));
  }
  return answer;
}

Result<Json> mix_snapshots(const Studio& studio, std::string_view id) {
  auto folder = project_dir(studio, id);
  if (!folder) return Unexpected(std::move(folder).error());
  auto held = lock_project(*folder);
  if (!held) return Unexpected(std::move(held).error());
  auto store = read_snapshots(*folder);
  if (!store) return Unexpected(std::move(store).error());
  auto script = read_script_value(*folder);
  if (!script) return Unexpected(std::move(script).error());
  return visible_snapshots(std::move(store->list), *script);
}

// Name, script and mix are checked before the lock is taken, so refused input does not wait for
// other holders.
Result<Json> save_mix_snapshot(const Studio& studio, std::string_view id, std::string_view name,
                               const Json& mix) {
  auto folder = project_dir(studio, id);
  if (!folder) return Unexpected(std::move(folder).error());
  auto trimmed = snapshot_name(name);
  if (!trimmed) return Unexpected(std::move(trimmed).error());
  auto script = read_script_value(*folder);
  if (!script) return Unexpected(std::move(script).error());
  auto checked = mix_from_value(mix, *script);
  if (!checked) return Unexpected(std::move(checked).error());

  auto held = lock_project(*folder);
  if (!held) return Unexpected(std::move(held).error());
  auto store = read_snapshots(*folder);
  if (!store) return Unexpected(std::move(store).error());
  // Must be counted under the lock, or two saves could both see 23 versions and store a 25th.
  if (store->list.size() >= kMaxSnapshots) {
    return Unexpected(error_new(ErrorCode::MixSnapshotTooMany).with_number("max", kMaxSnapshots));
  }
  // With `next` at 7 the version becomes "s7" and the store goes on with 8. Deleting leaves `next`
  // alone, so a removed id does not return.
  store->list.push_back(Snap{"s" + std::to_string(store->next), std::move(*trimmed),
                             utc_timestamp(), std::move(*checked)});
  ++store->next;
  // Written before the list is moved into the answer, which leaves the store without its versions.
  if (auto written = write_snapshots(*folder / kSnapshotsFile, *store); !written) {
    return Unexpected(std::move(written).error());
  }
  return visible_snapshots(std::move(store->list), *script);
}

Result<Json> delete_mix_snapshot(const Studio& studio, std::string_view id, std::string_view snap) {
  auto folder = project_dir(studio, id);
  if (!folder) return Unexpected(std::move(folder).error());
  auto held = lock_project(*folder);
  if (!held) return Unexpected(std::move(held).error());
  auto store = read_snapshots(*folder);
  if (!store) return Unexpected(std::move(store).error());
  const auto removed = std::erase_if(store->list, [snap](const Snap& s) { return s.id == snap; });
  // Returns before the write, so an unknown id leaves the file as it was.
  if (removed == 0) return Unexpected(error_new(ErrorCode::MixSnapshotMissing));
  if (auto written = write_snapshots(*folder / kSnapshotsFile, *store); !written) {
    return Unexpected(std::move(written).error());
  }
  auto script = read_script_value(*folder);
  if (!script) return Unexpected(std::move(script).error());
  return visible_snapshots(std::move(store->list), *script);
}

}  // namespace dubdesk

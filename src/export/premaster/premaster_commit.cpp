/*
 * Decides whether a rendered premaster may still take its destination, and puts it there. The
 * commit takes the project lock, reloads the documents and hands them to the swap, which plans
 * again, compares with the rendered plan and only then exchanges folders. The destination test
 * serves both this last step and the export's early refusal.
 */
#include "export/premaster/premaster_commit.hpp"

#include <system_error>
#include <utility>

#include "core/commit.hpp"
#include "core/files.hpp"
#include "core/json/json_member.hpp"
#include "project/project_lock.hpp"

namespace dubdesk {

namespace fs = std::filesystem;

bool is_premaster_folder(const fs::path& folder) {
  auto manifest = read_json_file(folder / "manifest.json");
  // A manifest that cannot be read, is absent or has another kind makes the folder the user's own.
  return manifest && *manifest &&
         json_text_member(**manifest, "kind") == std::optional<std::string>("premaster-stems");
}

Status premaster_destination_free(const fs::path& destination) {
  std::error_code ec;
  const bool taken = fs::symlink_status(destination, ec).type() != fs::file_type::not_found;
  if (!taken || is_premaster_folder(destination)) return {};
  return Unexpected(error_new(ErrorCode::DeliveryFolderTaken).with_string("folder", destination.string()));
}

Status commit_premaster(const fs::path& project, const PremasterSwap& swap) {
  // The lock lives until the function returns, so it covers the reload, the comparison and the
  // exchange. Hence the loader variant for a project already locked.
  auto lock = lock_project(project);
  if (!lock) return Unexpected(std::move(lock).error());
  auto fresh = load_project_bundle_locked(project);
  if (!fresh) return Unexpected(std::move(fresh).error());
  return swap_in_premaster(swap, std::move(*fresh));
}

Status swap_in_premaster(const PremasterSwap& swap, ProjectBundle fresh) {
  // Planned from the stored mix and without strictness; the fingerprints of the old and new clips
  // decide whether the stems still match.
  auto plan = mix_render_plan(swap.studio, swap.catalogue, swap.project, fresh, false, std::nullopt);
  if (!plan) return Unexpected(std::move(plan).error());
  if (plan->clips.fingerprint != swap.rendered.clips.fingerprint) {
    return Unexpected(error_new(ErrorCode::MixStale));
  }
  // The stems record matters only when originals were delivered; a new separation then makes the
  // decoded files outdated even if the fingerprint is unchanged.
  if (swap.originals && read_stems_record(swap.project) != swap.separation) {
    return Unexpected(error_new(ErrorCode::MixStale));
  }
  // Rendering takes time, so the destination is tested again although the export tested it before
  // starting.
  if (auto free = premaster_destination_free(swap.destination); !free) return free;
  std::error_code ec;
  // Read before the exchange, because it chooses the error: a failure over an existing folder is
  // reported as busy, one at a free place as a failed write.
  const bool replacing = fs::symlink_status(swap.destination, ec).type() != fs::file_type::not_found;
  if (auto swapped = replace_folder(swap.staging, swap.destination); !swapped) {
    return Unexpected(error_new(replacing ? ErrorCode::FileBusy : ErrorCode::FileWriteFailed)
                          .with_string("file", swap.name)
                          .with_detail(swapped.error()));
  }
  return {};
}

}  // namespace dubdesk

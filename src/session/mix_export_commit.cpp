/*
 * Commits a finished render if the project still plans to the same mix. One lock, held from before
 * the load until the return, keeps any writer that takes it from changing the documents between
 * the comparison and the move.
 */
#include "session/mix_export_commit.hpp"

#include <system_error>

#include "core/commit.hpp"
#include "core/files.hpp"
#include "project/project_lock.hpp"

namespace dubdesk {

Status load_project_bundle_and_render(const std::filesystem::path& folder,
                                      const MixExportCommit& commit) {
  auto lock = lock_project(folder);
  if (!lock) return Unexpected(std::move(lock.error()));
  auto bundle = load_project_bundle_locked(folder);
  if (!bundle) return Unexpected(std::move(bundle.error()));
  auto fingerprint = commit.replan(folder, *bundle);
  if (!fingerprint) return Unexpected(std::move(fingerprint.error()));
  // A stale plan returns before commit_file, as the failures above do, so this function leaves the
  // rendered file where it is.
  if (*fingerprint != commit.fingerprint) return Unexpected(error_new(ErrorCode::MixStale));

  const std::string name = file_name_text(commit.target);
  if (auto committed = commit_file(commit.rendered, commit.target, Commit::Replace); !committed) {
    // A folder in the target's place is not replaced by a file.
    const ErrorCode code = committed.error() == std::errc::is_a_directory
                               ? ErrorCode::FileBusy
                               : ErrorCode::FileWriteFailed;
    return Unexpected(error_new(code).with_string("file", name).with_detail(committed.error()));
  }
  return {};
}

}  // namespace dubdesk

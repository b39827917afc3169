#include "session/mix_export_commit.hpp"

#include <unistd.h>

#include <system_error>

#include "core/files.hpp"
#include "session/document_locks.hpp"

namespace dubdesk {

namespace {

std::error_code rename_path(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  return ec;
}

}  // namespace

Status load_project_bundle_and_render(const std::filesystem::path& folder,
                                      const MixExportCommit& commit) {
  auto lock = PROJECT_FILES_LOCK.lock();
  if (!lock) return Unexpected(std::move(lock.error()));
  auto bundle = load_project_bundle_locked(folder);
  if (!bundle) return Unexpected(std::move(bundle.error()));
  auto fingerprint = commit.replan(folder, *bundle);
  if (!fingerprint) return Unexpected(std::move(fingerprint.error()));
  if (*fingerprint != commit.fingerprint) return Unexpected(error_new(ErrorCode::MixStale));

  const std::string name = file_name_text(commit.target);
  const std::filesystem::path aside =
      commit.target.parent_path() / ("." + commit.target.filename().string() + "." +
                                     std::to_string(::getpid()) + ".previous." + commit.format);
  std::error_code ec;
  const bool had_target =
      std::filesystem::exists(std::filesystem::symlink_status(commit.target, ec));
  if (had_target) {
    if (const auto failure = rename_path(commit.target, aside)) {
      return Unexpected(
          error_new(ErrorCode::FileBusy).with_string("file", name).with_detail(failure));
    }
  }
  if (const auto failure = rename_path(commit.rendered, commit.target)) {
    if (had_target) rename_path(aside, commit.target);
    return Unexpected(
        error_new(ErrorCode::FileWriteFailed).with_string("file", name).with_detail(failure));
  }
  if (had_target) std::filesystem::remove(aside, ec);
  return {};
}

}  // namespace dubdesk

#pragma once
// The managed state of the library: the projects (project/project_registry.hpp), the paths
// fixed at start-up, the newest take-preview generation and the way a folder is shown to
// the user.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/error.hpp"
#include "core/files.hpp"
#include "library/folder_launcher.hpp"
#include "project/project_registry.hpp"

namespace dubdesk {

using SharedCounter = std::shared_ptr<std::atomic<std::uint64_t>>;

// Shows a folder in the desktop's file manager without waiting for it; the system error
// when the viewer cannot be started.
using FolderLauncher = std::function<SysResult<void>(const std::filesystem::path& folder)>;

struct Studio : ProjectRegistry {
  Studio(std::filesystem::path settings_file, std::filesystem::path tool_folder,
         Result<std::filesystem::path> ffmpeg, std::optional<std::filesystem::path> library,
         FolderLauncher open_folder = open_in_file_manager)
      : ProjectRegistry(std::move(library)),
        settings_file(std::move(settings_file)),
        tool_folder(std::move(tool_folder)),
        ffmpeg(std::move(ffmpeg)),
        open_folder(std::move(open_folder)) {}

  const std::filesystem::path settings_file;
  // The executable's folder, where the RNNoise models of processing lie. The folder of the
  // downloaded speech models is the automation's (auto/auto_state.hpp).
  const std::filesystem::path tool_folder;
  // The tool's path, or the error that every operation needing it reports.
  const Result<std::filesystem::path> ffmpeg;
  const FolderLauncher open_folder;
  const SharedCounter preview_generation = std::make_shared<std::atomic<std::uint64_t>>(0);

  // At exit: a running preview sees that its ticket is no longer current and stops, also
  // one still waiting for its project's claim.
  void cancel_jobs() const {
    preview_generation->fetch_add(1);
    wake_claim_waiters();
  }
};

}  // namespace dubdesk

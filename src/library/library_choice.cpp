/*
 * Finds, checks and switches the library folder. The default folder, a retry of the current one
 * and a folder picked in the dialog all end in set_library, which checks the path, the claims and
 * the folder before it records anything. The recovery check belongs to the callers, so a new
 * caller of set_library has to make it itself.
 */
#include "library/library_choice.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "core/last_error.hpp"
#include "core/unique_fd.hpp"
#include "core/utf8.hpp"
#include "library/settings.hpp"
#include "project/project_dir.hpp"
#include "project/staging.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

// The lossy decoding replaces invalid bytes, so the result equals the input only for valid UTF-8.
// A lone byte 0xFF, for example, comes back as a replacement character and fails the comparison.
bool is_text(std::string_view bytes) { return utf8_lossy(bytes) == bytes; }

}  // namespace

SysResult<void> probe_writable(const fs::path& folder, ProbeMode mode) {
  if (mode == ProbeMode::CreateMissing) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return tl::unexpected(ec);
  }
  const fs::path probe = folder / (".probe-" + std::to_string(::getpid()));
  UniqueFd file(::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file) return tl::unexpected(last_error());
  // Closed by hand and not by the destructor, because a close can report a failed write, and that
  // has to count as a failed probe. The error is saved before unlink can overwrite it.
  if (file.close() != 0) {
    const std::error_code failure = last_error();
    ::unlink(probe.c_str());
    return tl::unexpected(failure);
  }
  if (::unlink(probe.c_str()) != 0) return tl::unexpected(last_error());
  return {};
}

Result<fs::path> default_library_dir() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    return Unexpected(error_new(ErrorCode::Io).with_detail("HOME is not set"));
  }
  // The folder is offered as text and recorded in settings.json: bytes that are no text
  // name no folder the library can use.
  if (!is_text(home)) return Unexpected(error_new(ErrorCode::Io).with_detail("HOME is not valid UTF-8"));
  return fs::path(home) / "Halvorne Dubdesk";
}

Status set_library(Studio& studio, const fs::path& folder) {
  if (!is_text(folder.native())) {
    return Unexpected(error_new(ErrorCode::LibraryUnwritable)
                          .with_detail("the folder's path is not valid UTF-8"));
  }
  {
    // Held until the folder is both saved and stored, so two switches cannot interleave and leave
    // settings.json and the studio with different folders. The busy lock is taken inside it; code
    // that needs both must keep this order.
    auto library = studio.library.lock();
    if (!library) return Unexpected(std::move(library.error()));
    {
      auto busy = studio.busy.read();
      if (!busy) return Unexpected(std::move(busy.error()));
      if (!(*busy)->empty()) return Unexpected(error_new(ErrorCode::LibraryBusy));
    }
    if (auto probed = probe_writable(folder, ProbeMode::CreateMissing); !probed) {
      return Unexpected(error_new(ErrorCode::LibraryUnwritable).with_detail(probed.error()));
    }
    // Saving comes before the assignment: when the write fails, the studio still points to the old
    // library, which is also the one on disk.
    if (auto saved = set_setting(studio.settings_file, "library", Json(folder.string()));
        !saved) {
      return saved;
    }
    **library = folder;
  }
  // Runs after the block has released the library lock, and finds the new folder in the studio.
  sweep_staging_folders(studio);
  return {};
}

Status choose_library(Studio& studio, const RecoveryGuard& recovery, bool retry) {
  // A retry keeps the same folder, so captures waiting for recovery do not lose their library and
  // the recovery check is not needed.
  if (retry) {
    auto current = library_dir(studio);
    if (!current) return Unexpected(std::move(current.error()));
    return set_library(studio, *current);
  }
  if (auto clear = recovery.nothing_to_recover(); !clear) return clear;
  auto folder = default_library_dir();
  if (!folder) return Unexpected(std::move(folder.error()));
  return set_library(studio, *folder);
}

Result<bool> pick_library(Studio& studio, const RecoveryGuard& recovery, Dialogs& dialogs,
                          std::string title) {
  if (auto clear = recovery.nothing_to_recover(); !clear) {
    return Unexpected(std::move(clear.error()));
  }
  auto checked = check_dialog_title(std::move(title));
  if (!checked) return Unexpected(std::move(checked.error()));
  DialogRequest request;
  request.title = std::move(*checked);
  auto picked = dialogs.pick_folder(request);
  // A closed dialog ends here, before set_library, so the current library is not even probed.
  if (!picked) return false;
  if (auto switched = set_library(studio, *picked); !switched) {
    return Unexpected(std::move(switched.error()));
  }
  return true;
}

}  // namespace dubdesk

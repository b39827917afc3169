/*
 * Moves the models folder to another place, either the default one or one the user picks. Under
 * the exclusive lock, the target is probed, files it already holds verified are kept, and the
 * others are copied or their partials carried over. The new place is saved to the settings before
 * the path in memory changes, and the old folder is cleared last. A failure before that deletes
 * what the move added to the target and leaves the old folder in use.
 */
#include "auto/models_move.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "auto/auto_jobs.hpp"
#include "auto/model_copy.hpp"
#include "auto/model_stream.hpp"
#include "core/job/job.hpp"
#include "core/last_error.hpp"
#include "core/unique_fd.hpp"
#include "core/utf8.hpp"
#include "library/library_choice.hpp"
#include "library/settings.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

// The path without a final separator, so "/a/b/" and "/a/b" compare equal.
fs::path without_trailing_separator(const fs::path& path) {
  // A path ending in a separator has no filename, so "/a/b/" gives its parent "/a/b". The root "/"
  // is kept as it is, as is an empty path.
  return path.has_filename() || !path.has_parent_path() || path == path.root_path()
             ? path
             : path.parent_path();
}

bool same_path(const fs::path& a, const fs::path& b) {
  return without_trailing_separator(a) == without_trailing_separator(b);
}

std::optional<fs::path> canonical_or_none(const fs::path& folder) {
  std::error_code failure;
  auto found = fs::canonical(folder, failure);
  if (failure) return std::nullopt;
  return found;
}

bool same_folder(const fs::path& current, const fs::path& target) {
  const auto a = canonical_or_none(current);
  const auto b = canonical_or_none(target);
  // The comparison by spelling still answers when either folder does not exist and so has no
  // canonical form.
  return (a && b && *a == *b) || same_path(current, target);
}

// The length of the file, 0 when there is none.
std::uint64_t file_length(const fs::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

bool path_exists(const fs::path& path) {
  // lstat does not follow links, so a link that leads nowhere still counts as existing.
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

AppError write_failure(const std::error_code& failure) {
  return error_new(ErrorCode::ModelsWrite).with_detail(failure);
}

// Whether the target already holds this very file: its catalogue length and digest.
Result<bool> verified_in(const fs::path& folder, const ModelFile& file) {
  // The cheap test comes first, so files that are absent are not opened or digested.
  if (!model_present(folder, file)) return false;
  const auto cannot_read = [&file](const std::error_code& failure) {
    return error_new(ErrorCode::FileUnreadable).with_string("file", file.name).with_detail(failure);
  };
  // O_NONBLOCK keeps the open from hanging should the name belong to a pipe.
  UniqueFd opened(::open((folder / file.name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!opened) return Unexpected(cannot_read(last_error()));
  Sha256 digest;
  if (auto read = digest_file_into(opened.get(), digest); !read) {
    return Unexpected(cannot_read(read.error()));
  }
  return digest_known(file) && digest.finish_hex() == file.sha256;
}

// Copies an old partial file into the target: through "<name>.moving", then renamed over
// "<name>.part".
Status carry_partial(const fs::path& old_folder, const fs::path& target, const ModelFile& file) {
  const fs::path moving = target / (file.name + ".moving");
  std::error_code failure;
  // Copying under a third name leaves a partial already in the target untouched until the longer
  // one is complete.
  fs::copy_file(partial_path(old_folder, file), moving, fs::copy_options::overwrite_existing,
                failure);
  if (!failure && ::rename(moving.c_str(), partial_path(target, file).c_str()) != 0) {
    failure = last_error();
  }
  if (failure) {
    ::unlink(moving.c_str());
    return Unexpected(write_failure(failure));
  }
  return {};
}

// What the move made in the target, deleted again when it fails.
class Made {
 public:
  void add(fs::path path) { paths_.push_back(std::move(path)); }
  void roll_back() const {
    for (const fs::path& path : paths_) ::unlink(path.c_str());
  }

 private:
  std::vector<fs::path> paths_;
};

// Steps 5 to 12 of a move, under the exclusive lock; the folder switch is the caller's.
Status bring_files(Auto& automation, const fs::path& old_folder, const fs::path& target,
                   const MoveProgress& progress, Made& made) {
  // Begun only once the lock is held and the target has passed its probe, so a refused move begins
  // no job.
  const JobTicket ticket = begin_job(automation);
  ModelFiles to_bring;
  for (const auto& file : catalogue_files(automation.catalogue)) {
    auto in_place = verified_in(target, *file);
    if (!in_place) return Unexpected(std::move(in_place).error());
    if (!*in_place) to_bring.push_back(file);
  }
  for (const auto& file : to_bring) {
    // These files are present but failed the digest check, so they go before the copies arrive.
    if (model_present(target, *file) && ::unlink((target / file->name).c_str()) != 0) {
      return Unexpected(write_failure(last_error()));
    }
  }
  ModelFiles to_copy;
  ModelFiles to_carry;
  for (const auto& file : to_bring) {
    if (model_present(old_folder, *file)) {
      // A whole file in the old folder wins over any partial. Otherwise the longer partial is
      // kept: 70 bytes in the old folder replace 40 in the target, while equal lengths, or none in
      // either, carry nothing.
      to_copy.push_back(file);
    } else if (file_length(partial_path(target, *file)) < file_length(partial_path(old_folder, *file))) {
      to_carry.push_back(file);
    }
  }
  std::uint64_t sum = 0;
  for (const auto& file : to_copy) sum += file->size;
  const double total = sum == 0 ? 1.0 : static_cast<double>(sum);
  std::uint64_t done = 0;
  const ModelStream::Progress copied = [&](std::uint64_t bytes) {
    done += bytes;
    if (progress) progress(static_cast<double>(done) / total);
  };
  for (const auto& file : to_copy) {
    if (auto brought = copy_model_file(target, *file, old_folder / file->name, ticket, copied);
        !brought) {
      return brought;
    }
    // Recorded only after the copy succeeded, so a roll-back deletes finished files that this move
    // brought.
    made.add(target / file->name);
  }
  for (const auto& file : to_carry) {
    if (auto live = ticket.check(); !live) return live;
    // Asked before the carry, because afterwards the partial exists either way. Only one that was
    // not there before is recorded for roll-back.
    const bool had_partial = path_exists(partial_path(target, *file));
    if (auto carried = carry_partial(old_folder, target, *file); !carried) return carried;
    if (!had_partial) made.add(partial_path(target, *file));
  }
  // The last point where a cancel stops the move, needed also when both lists are empty. Saving
  // the setting comes last, so an earlier failure leaves the settings file as it was.
  if (auto live = ticket.check(); !live) return live;
  return save_models_setting(automation.settings_file, target, automation.default_models_dir);
}

}  // namespace

ModelFiles catalogue_files(const Catalogue& catalogue) {
  ModelFiles files;
  for (const CataloguePack& pack : catalogue.packs) {
    for (const auto& file : pack.files) {
      // Packs may share a file; the first entry with a name is kept, so it is copied and counted
      // once.
      const bool listed = std::any_of(files.begin(), files.end(),
                                      [&file](const auto& seen) { return seen->name == file->name; });
      if (!listed) files.push_back(file);
    }
  }
  return files;
}

Status save_models_setting(const fs::path& settings_file, const fs::path& target,
                           const fs::path& default_folder) {
  // Null stands for the default folder, so its path is not written out.
  const Json value = same_path(target, default_folder) ? Json(nullptr) : Json(target.string());
  return set_setting(settings_file, "models", value);
}

// Deletes only catalogue names and their partials. rmdir removes an empty folder only, so a folder
// with other files in it stays; failures are ignored, as the move is already complete.
void clear_models_folder(const Catalogue& catalogue, const fs::path& folder) {
  for (const auto& file : catalogue_files(catalogue)) {
    ::unlink((folder / file->name).c_str());
    ::unlink(partial_path(folder, *file).c_str());
  }
  ::rmdir(folder.c_str());
}

Status move_models_folder(Auto& automation, fs::path target, const MoveProgress& progress) {
  // The guard lives until the function returns, so clearing the old folder is also covered by the
  // lock.
  auto exclusive = automation.models_dir.try_write();
  if (!exclusive) return Unexpected(std::move(exclusive).error());
  if (!*exclusive) return Unexpected(error_new(ErrorCode::ModelsBusy));
  fs::path& current = ***exclusive;
  // A copy, because the path behind the lock is replaced before the old folder is cleared.
  const fs::path old_folder = current;
  // Nothing is copied or cleared here, since clearing would delete the very files in use. Only a
  // target spelled as the default resets the setting and the path in memory.
  if (same_folder(old_folder, target)) {
    if (same_path(target, automation.default_models_dir)) {
      if (auto saved = set_setting(automation.settings_file, "models", Json(nullptr)); !saved) {
        return saved;
      }
      current = std::move(target);
    }
    return {};
  }
  // The lossy form equals the path only when it is valid UTF-8, which the JSON setting needs to
  // hold the path unchanged.
  if (utf8_lossy(target.native()) != target.native()) {
    return Unexpected(error_new(ErrorCode::ModelsFolder)
                          .with_detail("the folder's path is not valid UTF-8"));
  }
  if (auto probed = probe_writable(target, ProbeMode::CreateMissing); !probed) {
    return Unexpected(error_new(ErrorCode::ModelsFolder).with_detail(probed.error()));
  }
  Made made;
  if (auto brought = bring_files(automation, old_folder, target, progress, made); !brought) {
    made.roll_back();
    return brought;
  }
  current = std::move(target);
  clear_models_folder(automation.catalogue, old_folder);
  return {};
}

namespace {

// The move's "job" events: a reporter only, so it holds a ticket that stops nothing.
Status move_reporting(Auto& automation, Emitter& emitter, fs::path target) {
  Job job(emitter, "", "models", automation.job_counter.join());
  auto moved = move_models_folder(automation, std::move(target),
                                  [&job](double fraction) { job.report("move", fraction); });
  if (!moved) return moved;
  // Also sent when nothing had to be copied, including a move to the same folder.
  job.report("move", 1.0);
  return {};
}

}  // namespace

Status default_models_task(Auto& automation, Emitter& emitter) {
  return move_reporting(automation, emitter, automation.default_models_dir);
}

Result<bool> pick_models_task(Auto& automation, Emitter& emitter, Dialogs& dialogs,
                              std::string title) {
  auto checked = check_dialog_title(std::move(title));
  if (!checked) return Unexpected(std::move(checked).error());
  DialogRequest request;
  request.title = std::move(*checked);
  auto picked = dialogs.pick_folder(request);
  // False means the dialog was dismissed; a move that ends without error gives true, even if the
  // picked folder was already in use.
  if (!picked) return false;
  if (auto moved = move_reporting(automation, emitter, std::move(*picked)); !moved) {
    return Unexpected(std::move(moved).error());
  }
  return true;
}

}  // namespace dubdesk

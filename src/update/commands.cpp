/*
 * Finds, downloads and installs a release in three commands that share one HeldUpdate behind
 * updates.held. update_check sets the found release, update_download adds its file, and
 * update_install takes both out; the later two fail when the step before has left nothing for
 * them. The lock is free during the feed request, the download and the installation, so the held
 * value can change meanwhile, and results are stored by replacing it whole.
 */
#include "update/commands.hpp"

#include <optional>

#include "core/files.hpp"
#include "core/http_request.hpp"
#include "core/json/reader.hpp"
#include "generated/app_identity.hpp"
#include "library/studio.hpp"
#include "update/download.hpp"
#include "update/feed.hpp"
#include "update/installer.hpp"
#include "update/release.hpp"

namespace dubdesk {
namespace update_commands {

constexpr std::size_t kDocumentLimit = 1 << 20;

AppError update_error(ErrorCode code, std::string_view detail) {
  return error_new(code).with_detail(detail);
}

// The release the feed offers, none when it has no release for this build (404) or the
// release is the running version.
Result<std::optional<FoundUpdate>> ask_feed(const std::string& feed) {
  HttpRequest request;
  request.url = templated_feed(feed);
  request.timeout = std::chrono::seconds(20);
  request.body_limit = kDocumentLimit;
  auto answer = http_send(request);
  if (!answer) return Unexpected(update_error(ErrorCode::UpdateCheck, answer.error().message));
  // Tested ahead of the status range below, which would turn this ordinary answer into an error.
  if (answer->status == 404) return std::optional<FoundUpdate>();
  if (answer->status < 200 || answer->status > 299) {
    return Unexpected(update_error(ErrorCode::UpdateCheck,
                                   "the feed answered HTTP " + std::to_string(answer->status)));
  }
  auto document = json_parse(answer->body);
  if (!document) return Unexpected(update_error(ErrorCode::UpdateCheck, document.error().message));
  auto release = read_release(*document);
  if (!release) return Unexpected(update_error(ErrorCode::UpdateCheck, release.error()));
  if (!counts_as_update(release->version, identity::kVersion)) return std::optional<FoundUpdate>();
  return std::optional<FoundUpdate>(std::move(*release));
}

Result<Json> update_check(CommandEnv&, Updates& updates, Studio& studio) {
  const auto feed = update_feed_url(studio.settings_file);
  if (!feed) return Unexpected(error_new(ErrorCode::UpdateNoFeed));
  auto found = ask_feed(*feed);
  if (!found) return Unexpected(std::move(found.error()));
  auto held = updates.held.lock();
  if (!held) return Unexpected(poisoned_lock_error());
  if (!*found) {
    // The file is dropped while the held value still names it; clearing the value first would lose
    // the path.
    drop_held_file(**held);
    **held = HeldUpdate{};
    return Json(nullptr);
  }
  // A repeated check that finds the version already downloaded keeps the file and reports it as
  // present. A different version, or one without a file, replaces the held value below.
  if ((*held)->found && (*held)->file && (*held)->found->version == (*found)->version) {
    return update_info_json(update_info(*(*held)->found, true));
  }
  drop_held_file(**held);
  **held = HeldUpdate{std::move(**found), std::nullopt};
  return update_info_json(update_info(*(*held)->found, false));
}

Result<Json> update_download(CommandEnv& env, Updates& updates, Studio& studio) {
  // A copy, because the lock is released before the download and a check may replace the held
  // release meanwhile.
  FoundUpdate update;
  {
    auto held = updates.held.lock();
    if (!held) return Unexpected(poisoned_lock_error());
    if (!(*held)->found) return Unexpected(error_internal("no update was found to download"));
    if ((*held)->file) return update_info_json(update_info(*(*held)->found, true));
    update = *(*held)->found;
  }
  // The turn stays in scope until the function returns. A second call during a download gets an
  // error instead of waiting.
  const DownloadTurn turn(updates.downloading);
  if (!turn.held()) {
    return Unexpected(update_error(ErrorCode::UpdateDownload, "another download is running"));
  }
  auto file = download_release(env, updates, update, update_public_key(studio.settings_file));
  if (!file) return Unexpected(update_error(ErrorCode::UpdateDownload, file.error()));
  auto held = updates.held.lock();
  if (!held) {
    // The new file is not in held yet, so this exit has to remove it itself.
    discard_path(*file);
    return Unexpected(poisoned_lock_error());
  }
  // Whatever is held by now gives way to the release copied at the start together with its own
  // file, so the two match even if a check found another version during the download.
  drop_held_file(**held);
  **held = HeldUpdate{update, *file};
  return update_info_json(update_info(update, true));
}

Result<Json> update_install(CommandEnv&, Updates& updates, AppRestart& restart) {
  HeldUpdate taken;
  {
    auto held = updates.held.lock();
    if (!held) return Unexpected(poisoned_lock_error());
    if (!(*held)->found || !(*held)->file) {
      return Unexpected(error_internal("no update is downloaded"));
    }
    // Emptying held under the lock gives the file to one installation only; a second call finds
    // nothing downloaded and fails.
    taken = std::move(**held);
    **held = HeldUpdate{};
  }
  auto installed = install_release(*taken.file, updates.executable.parent_path(),
                                   updates.executable.filename().string());
  // The file goes whether or not the installation worked. As held is empty too, another attempt
  // has to start again with update_check.
  drop_held_file(taken);
  if (!installed) return Unexpected(update_error(ErrorCode::UpdateInstall, installed.error()));
  // The page never sees this answer: the shell ends the run and starts the new version.
  restart.restart(*installed);
  return Json(nullptr);
}

}  // namespace update_commands

void install_update(CommandTable& table) {
  // The three commands name the same "updates" state, which is how the result of one reaches the
  // next.
  table.blocking("update_check", update_commands::update_check, State<Updates>{"updates"},
                 State<Studio>{"studio"});
  table.blocking("update_download", update_commands::update_download, State<Updates>{"updates"},
                 State<Studio>{"studio"});
  table.blocking("update_install", update_commands::update_install, State<Updates>{"updates"},
                 State<AppRestart>{"restart"});
}

}  // namespace dubdesk

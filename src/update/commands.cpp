#include "update/commands.hpp"

#include <atomic>
#include <cmath>
#include <optional>
#include <string>

#include "core/file_names.hpp"
#include "core/files.hpp"
#include "core/http_request.hpp"
#include "core/json/reader.hpp"
#include "generated/app_identity.hpp"
#include "library/studio.hpp"
#include "update/feed.hpp"
#include "update/installer.hpp"
#include "update/release.hpp"
#include "update/signed_file.hpp"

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
    drop_held_file(**held);
    **held = HeldUpdate{};
    return Json(nullptr);
  }
  if ((*held)->found && (*held)->file && (*held)->found->version == (*found)->version) {
    return update_info_json(update_info(*(*held)->found, true));
  }
  drop_held_file(**held);
  **held = HeldUpdate{std::move(**found), std::nullopt};
  return update_info_json(update_info(*(*held)->found, false));
}

// The one download that runs: a second is refused while it does.
class DownloadTurn {
 public:
  explicit DownloadTurn(std::atomic<bool>& running)
      : running_(running), held_(!running.exchange(true)) {}
  ~DownloadTurn() {
    if (held_) running_.store(false);
  }
  DownloadTurn(const DownloadTurn&) = delete;
  DownloadTurn& operator=(const DownloadTurn&) = delete;
  bool held() const { return held_; }

 private:
  std::atomic<bool>& running_;
  bool held_;
};

// Streams the release into a new file of the updates folder and checks its signature
// there; the file on success, else the failure's text (and no file).
tl::expected<std::filesystem::path, std::string> download_release(CommandEnv& env,
                                                                  const Updates& updates,
                                                                  const FoundUpdate& update,
                                                                  const std::string& key) {
  if (const std::error_code made = create_folder_all(updates.folder)) {
    return tl::unexpected("cannot make " + updates.folder.string() + ": " + made.message());
  }
  auto temp = create_temp_file(updates.folder, "release.tar.gz");
  if (!temp) return tl::unexpected("cannot write the download: " + temp.error().message());
  std::error_code write_failure;
  HttpRequest request;
  request.url = update.download_url;
  request.timeout = std::chrono::seconds(3600);
  request.body_limit = updates.limits.largest;
  request.slowest_bytes = updates.limits.slowest_bytes;
  request.slow_for = updates.limits.slow_for;
  request.on_body = [&](std::string_view piece) {
    auto written = write_all_bytes(temp->file.get(), piece);
    if (!written) write_failure = written.error();
    return written.has_value();
  };
  std::optional<long> last_percent;
  request.on_progress = [&](std::uint64_t received, std::uint64_t expected) {
    const double fraction = expected == 0 ? 0.0 : static_cast<double>(received) / expected;
    const long percent = static_cast<long>(std::floor(fraction * 100));
    if (percent != last_percent) {
      last_percent = percent;
      env.app.emitter.emit_all("update", Json(fraction));
    }
    return true;
  };
  auto answer = http_send(request);
  const std::filesystem::path path = temp->path;
  auto fail = [&path](std::string text) {
    discard_path(path);
    return tl::unexpected(std::move(text));
  };
  if (!answer) {
    if (write_failure) return fail("cannot write the download: " + write_failure.message());
    if (answer.error().kind == HttpFailure::Kind::TooSlow) {
      return fail("the download stalled: " + answer.error().message);
    }
    return fail(answer.error().message);
  }
  if (answer->status < 200 || answer->status > 299) {
    return fail("the download answered HTTP " + std::to_string(answer->status));
  }
  auto finished = finish_temp_file(std::move(*temp), {});
  if (!finished) return fail("cannot write the download: " + finished.error().message());
  if (auto verified = verify_signed_file_at(key, update.signature, path); !verified) {
    return fail(verified.error());
  }
  return path;
}

Result<Json> update_download(CommandEnv& env, Updates& updates, Studio& studio) {
  FoundUpdate update;
  {
    auto held = updates.held.lock();
    if (!held) return Unexpected(poisoned_lock_error());
    if (!(*held)->found) return Unexpected(error_internal("no update was found to download"));
    if ((*held)->file) return update_info_json(update_info(*(*held)->found, true));
    update = *(*held)->found;
  }
  const DownloadTurn turn(updates.downloading);
  if (!turn.held()) {
    return Unexpected(update_error(ErrorCode::UpdateDownload, "another download is running"));
  }
  auto file = download_release(env, updates, update, update_public_key(studio.settings_file));
  if (!file) return Unexpected(update_error(ErrorCode::UpdateDownload, file.error()));
  auto held = updates.held.lock();
  if (!held) {
    discard_path(*file);
    return Unexpected(poisoned_lock_error());
  }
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
    taken = std::move(**held);
    **held = HeldUpdate{};
  }
  auto installed = install_release(*taken.file, updates.executable.parent_path(),
                                   updates.executable.filename().string());
  drop_held_file(taken);
  if (!installed) return Unexpected(update_error(ErrorCode::UpdateInstall, installed.error()));
  // The page never sees this answer: the shell ends the run and starts the new version.
  restart.restart(*installed);
  return Json(nullptr);
}

}  // namespace update_commands

void register_update_commands(CommandTable& table) {
  table.blocking("update_check", update_commands::update_check, State<Updates>{"updates"},
                 State<Studio>{"studio"});
  table.blocking("update_download", update_commands::update_download, State<Updates>{"updates"},
                 State<Studio>{"studio"});
  table.blocking("update_install", update_commands::update_install, State<Updates>{"updates"},
                 State<AppRestart>{"restart"});
}

}  // namespace dubdesk

/*
 * Streams a release into a temporary file of the updates folder, reports progress to the page and
 * hands back the path once the signature holds. Body pieces are written as they arrive; from the
 * transfer on, each failure goes through one helper that removes the file. The signature comes
 * last because it covers the finished file. Nothing here takes the DownloadTurn, so that is left
 * to the caller.
 */
#include "update/download.hpp"

#include <chrono>
#include <cmath>
#include <optional>
#include <system_error>
#include <utility>

#include "core/file_names.hpp"
#include "core/files.hpp"
#include "core/http_request.hpp"
#include "update/signed_file.hpp"

namespace dubdesk {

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
    // The callback can only answer true or false, so the cause is kept outside it; the failure
    // branch below looks at it first, else a full disk would be reported as a transfer error.
    if (!written) write_failure = written.error();
    return written.has_value();
  };
  std::optional<long> last_percent;
  request.on_progress = [&](std::uint64_t received, std::uint64_t expected) {
    const double fraction = expected == 0 ? 0.0 : static_cast<double>(received) / expected;
    const long percent = static_cast<long>(std::floor(fraction * 100));
    // Empty at first, so the first call sends an event even at 0. With 512 of 1000 bytes the page
    // gets 0.512 and percent is 51; at 515 bytes nothing more is sent.
    if (percent != last_percent) {
      last_percent = percent;
      env.app.emitter.emit_all("update", Json(fraction));
    }
    return true;
  };
  auto answer = http_send(request);
  // A copy, since temp is moved from below while the helper and the result still need the path.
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

}  // namespace dubdesk

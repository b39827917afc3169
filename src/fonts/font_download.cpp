/*
 * Downloads a catalogue family's files and puts them in place as one folder. download_font looks
 * the family up, waits for its turn and answers at once when the files are already there.
 * Otherwise fetch_file checks and stores each file in a working folder, which replaces the final
 * folder only when every file has arrived, so a failed download never leaves a partial family
 * there.
 */
#include "fonts/font_download.hpp"

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

#include "core/commit.hpp"
#include "core/file_names.hpp"
#include "core/files.hpp"
#include "core/http_request.hpp"
#include "fonts/parsed_face.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFontBodyLimit = 8388608;  // 8 MiB
constexpr std::chrono::seconds kFontTimeout{60};

// The families whose download runs in this process; a family's download waits its turn.
class FamilyTurn {
 public:
  // The test and the insertion happen under one lock, so of two waiters woken together only one
  // claims the id and the other goes on waiting. Different ids do not hold each other up.
  explicit FamilyTurn(std::string id) : id_(std::move(id)) {
    std::unique_lock lock(mutex());
    changed().wait(lock, [this] { return running().count(id_) == 0; });
    running().insert(id_);
  }
  ~FamilyTurn() {
    {
      std::lock_guard lock(mutex());
      running().erase(id_);
    }
    // All waiters share one condition variable but may wait for different ids, so waking a single
    // one could pick a thread whose id is still taken.
    changed().notify_all();
  }
  // A copy would erase the same id a second time and could end a turn that another call holds.
  FamilyTurn(const FamilyTurn&) = delete;
  FamilyTurn& operator=(const FamilyTurn&) = delete;

 private:
  static std::mutex& mutex() {
    static std::mutex shared;
    return shared;
  }
  static std::condition_variable& changed() {
    static std::condition_variable shared;
    return shared;
  }
  static std::set<std::string>& running() {
    static std::set<std::string> shared;
    return shared;
  }
  std::string id_;
};

AppError download_failure(std::string detail) {
  return error_new(ErrorCode::FontDownload).with_detail(detail);
}

// Fetches one file of the family and stores it in the working folder.
Status fetch_file(const Store& store, const Entry& row, const DownloadedFace& face,
                  const fs::path& work) {
  // For id "abc", subset "latin" and weight 400 this gives the CDN base followed by
  // "abc@latest/latin-400-normal.ttf".
  const std::string url = store.cdn_base + row.id + "@latest/" + face.subset + "-" +
                          std::to_string(face.weight) + "-normal.ttf";
  if (!is_font_cdn_url(store.cdn_base, url)) {
    return Unexpected(error_invalid("a font download goes only to the font library's CDN"));
  }
  HttpRequest request;
  request.url = url;
  request.timeout = kFontTimeout;
  request.body_limit = kFontBodyLimit;
  auto answer = http_send(request);
  if (!answer) return Unexpected(download_failure(answer.error().message));
  // Even another success code, such as 204, counts as a failure.
  if (answer->status != 200) {
    return Unexpected(download_failure("HTTP status " + std::to_string(answer->status)));
  }
  // The parse is only a test and its face is dropped. parse_face takes its bytes by value, so the
  // body stays intact for the write below.
  if (!parse_face(answer->body, 0)) {
    return Unexpected(error_new(ErrorCode::FontInvalid).with_string("file", face.file));
  }
  return write_file_atomic(work / face.file, answer->body);
}

}  // namespace

Result<DownloadedFamily> download_font(const Store& store, Emitter& emitter, std::string_view id) {
  auto found = catalogue_family(id);
  if (!found) return Unexpected(std::move(found.error()));
  const Entry& row = **found;
  // The turn comes before the check for a downloaded family, so a call that had to wait finds the
  // files the earlier one stored.
  FamilyTurn turn(row.id);
  if (auto family = downloaded_family(store, row)) return std::move(*family);
  const fs::path work = working_folder(store, row.id);
  std::error_code ignored;
  // Leftovers of an earlier attempt would otherwise move into the final folder with the new files.
  fs::remove_all(work, ignored);
  if (auto made = folder_error(create_folder_all(work), work); !made) {
    return Unexpected(std::move(made.error()));
  }
  const std::vector<DownloadedFace> files = family_files(row);
  for (std::size_t stored = 0; stored < files.size(); ++stored) {
    if (auto fetched = fetch_file(store, row, files[stored], work); !fetched) {
      fs::remove_all(work, ignored);
      return Unexpected(std::move(fetched.error()));
    }
    // With four files the events carry 0.25, 0.5, 0.75 and 1.0. The last one leaves before the
    // folder is replaced, so it does not yet mean that the family can be used.
    const double done = static_cast<double>(stored + 1) / static_cast<double>(files.size());
    emitter.emit_all("font-download", Json{{"id", row.id}, {"done", done}});
  }
  const fs::path final_folder = catalogue_folder(store, row.id);
  if (auto replaced = replace_folder(work, final_folder); !replaced) {
    return Unexpected(error_io(replaced.error()));
  }
  auto family = downloaded_family(store, row);
  if (!family) return Unexpected(error_internal("a downloaded family does not read back"));
  return std::move(*family);
}

}  // namespace dubdesk

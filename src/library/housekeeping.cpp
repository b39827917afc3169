/*
 * Carries out rename, delete and reveal for one project. Each operation first resolves the id to a
 * folder and stops on that error, so nothing is touched for an id that does not resolve. A rename
 * reads the whole record, changes two fields and writes it back, while a delete is a move into the
 * library's trash made under a claim.
 */
#include "library/housekeeping.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "core/commit.hpp"
#include "core/time_stamp.hpp"
#include "core/utf8_text.hpp"
#include "library/project_record.hpp"
#include "project/project_claim.hpp"
#include "project/project_dir.hpp"
#include "project/separated_stems.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kMaxTitle = 120;
constexpr std::size_t kMaxShortTitle = 60;

}  // namespace

Status rename_project_task(const Studio& studio, std::string_view id, std::string_view title,
                           const std::optional<std::string>& short_title) {
  auto folder = project_dir(studio, id);
  if (!folder) return Unexpected(std::move(folder.error()));
  // Trimming comes before counting, so 120 characters followed by five spaces still pass. The view
  // points into the caller's title and is copied when it is stored.
  const std::string_view trimmed = trim_white_space(title);
  if (trimmed.empty() || char_count(trimmed) > kMaxTitle) {
    return Unexpected(error_new(ErrorCode::ProjectTitleLength));
  }
  const fs::path file = *folder / "project.json";
  auto record = read_project(file);
  if (!record) return Unexpected(std::move(record.error()));
  if (!*record) {
    return Unexpected(error_new(ErrorCode::ProjectFileMissing).with_string("file", "project.json"));
  }
  // Starts from the record as read, so the fields that are not renamed go back to the file with
  // their values.
  Project project = std::move(**record);
  project.title = std::string(trimmed);
  // Unlike the title, a long short title is cut and not refused: 70 characters become the first
  // 60. A blank one clears the field, just like an absent one.
  const std::string_view short_trimmed =
      short_title ? trim_white_space(*short_title) : std::string_view{};
  project.short_title = short_trimmed.empty()
                            ? std::nullopt
                            : std::optional(std::string(first_chars(short_trimmed, kMaxShortTitle)));
  return write_project_json(file, project);
}

Status delete_project(Studio& studio, std::string_view id) {
  auto folder = project_dir(studio, id);
  if (!folder) return Unexpected(std::move(folder.error()));
  // The claim is a local that lives until the function returns, so a job asking for the same
  // project during the move or the stem removal gets the busy error.
  auto claim = claim_project(studio, id);
  if (!claim) return Unexpected(std::move(claim.error()));
  auto library = library_dir(studio);
  if (!library) return Unexpected(std::move(library.error()));
  const fs::path trash = *library / ".trash";
  std::error_code ec;
  fs::create_directories(trash, ec);
  if (ec) return Unexpected(error_io(ec));
  // The stamp keeps apart projects deleted at different times under the same id.
  const fs::path trashed = trash / (std::string(id) + "-" + compact_stamp(utc_timestamp()));
  // The rename refuses an existing target, so an earlier entry in the trash is not overwritten.
  if (auto moved = rename_no_replace(*folder, trashed); !moved) {
    return Unexpected(error_new(ErrorCode::ProjectRemoveFailed).with_detail(moved.error()));
  }
  // The stems go only once the project is safely out of the library, so a failed move
  // leaves it whole; a failure to remove them keeps them in the trash.
  (void)remove_separated(trashed);
  return {};
}

Status reveal_project(const Studio& studio, const std::optional<std::string>& id) {
  auto target = id ? project_dir(studio, *id) : library_dir(studio);
  if (!target) return Unexpected(std::move(target.error()));
  if (auto started = studio.open_folder(*target); !started) {
    return Unexpected(error_new(ErrorCode::RevealFailed).with_detail(started.error()));
  }
  return {};
}

}  // namespace dubdesk

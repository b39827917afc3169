/*
 * Moves captures into the spool and out of it. spool_take finishes its checks before it writes, so
 * a refused upload leaves no files. save_spooled and export_spooled both start from load_spooled,
 * which demands a complete entry; saving hands audio and metadata to store_take and clears the
 * entry only after that succeeds, while exporting copies the WAV and leaves the entry alone.
 */
#include "takes/spool_actions.hpp"

#include <span>
#include <system_error>
#include <utility>

#include "audio_file/parse.hpp"
#include "core/commit.hpp"
#include "core/files.hpp"
#include "core/json/compact_size.hpp"
#include "core/text_checks.hpp"
#include "core/utf8.hpp"
#include "core/utf8_text.hpp"
#include "takes/line_lookup.hpp"
#include "takes/put_take.hpp"
#include "takes/store_take.hpp"
#include "takes/take_meta_checks.hpp"

namespace dubdesk {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTitleCharacters = 200;
constexpr std::uint64_t kFaultBytes = 2000;

// Counts characters, not bytes, by letting next_char move pos, so the cut falls between UTF-8
// sequences. With a count of 2, "éab" stops at byte 3 and gives "éa".
std::string first_characters(const std::string& text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken) next_char(text, pos);
  return text.substr(0, pos);
}

// The limit applies to the compact form, so spacing in the sender's text does not count; exactly
// 2000 bytes still passes.
bool is_fault(const Json& error) {
  if (!error.is_object()) return false;
  const auto code = error.find("code");
  return code != error.end() && code->is_string() && compact_json_size(error) <= kFaultBytes;
}

AppError write_failed(const fs::path& path, const std::error_code& ec) {
  return error_new(ErrorCode::FileWriteFailed)
      .with_string("file", utf8_lossy(path.string()))
      .with_detail(ec);
}

}  // namespace

Result<Spooled> spool_take(const Spool& spool, SpoolUpload upload) {
  if (!is_project_id(upload.project) || !is_line_id(upload.line)) {
    return Unexpected(error_invalid("bad project or line"));
  }
  if (upload.wav.size() > kLargestTakeWav) return Unexpected(error_new(ErrorCode::TakeTooBig));
  if (!is_fault(upload.error)) {
    return Unexpected(error_invalid("x-error: a fault of up to 2000 bytes"));
  }
  if (auto checked = validate_take_meta(upload.meta, upload.line); !checked) {
    return Unexpected(std::move(checked.error()));
  }
  auto info = parse_wav(
      std::span(reinterpret_cast<const std::uint8_t*>(upload.wav.data()), upload.wav.size()));
  if (!info) return Unexpected(std::move(info.error()));
  auto paths = spool_paths(spool.folder, upload.capture);
  if (!paths) return Unexpected(std::move(paths.error()));
  // The strings and metadata move out of upload here, so checks that read them, and the paths
  // built from the capture, must come earlier. upload.wav is only a view and stays usable for the
  // write below.
  Spooled record{std::move(upload.project), first_characters(upload.title, kTitleCharacters),
                 std::move(upload.line),    std::move(upload.capture),
                 round_to_millisecond(info->seconds), std::move(upload.error),
                 std::move(upload.meta)};
  if (auto written = write_file_atomic(paths->wav, upload.wav); !written) {
    return Unexpected(std::move(written.error()));
  }
  // A failure here leaves the WAV without its new record. For a first spooling, the listing
  // ignores it, and sending the capture again overwrites it.
  if (auto written = write_spooled(paths->json, record); !written) {
    return Unexpected(std::move(written.error()));
  }
  return record;
}

Result<Json> save_spooled(const Spool& spool, const ProjectFolder& project_folder,
                          std::string_view capture) {
  auto entry = load_spooled(spool.folder, capture);
  if (!entry) return Unexpected(std::move(entry.error()));
  auto& [record, wav_path] = *entry;
  auto wav = read_existing_file(wav_path);
  // The file existed when load_spooled looked but cannot be read now. The answer keeps the spool's
  // own error code and takes over only the detail.
  if (!wav) {
    AppError missing = error_new(ErrorCode::SpoolWavMissing);
    if (const auto detail = wav.error().params.find("detail"); detail != wav.error().params.end()) {
      missing.params["detail"] = *detail;
    }
    return Unexpected(std::move(missing));
  }
  auto project = project_folder(record.project);
  if (!project) return Unexpected(std::move(project.error()));
  auto saved = store_take(*project, record.line, capture, std::move(record.meta), *wav);
  if (!saved) return saved;
  // The take is already stored when this fails, yet the caller gets the error. While the record
  // remains, saving again is harmless: store_take finds the capture with the same digest and
  // answers the existing take instead of adding another.
  if (auto removed = remove_spooled(spool.folder, capture); !removed) {
    return Unexpected(std::move(removed.error()));
  }
  return saved;
}

Result<std::optional<std::string>> export_spooled(const Spool& spool, Dialogs& dialogs,
                                                  std::string_view capture, std::string title) {
  auto entry = load_spooled(spool.folder, capture);
  if (!entry) return Unexpected(std::move(entry.error()));
  const auto& [record, wav_path] = *entry;
  auto checked = check_dialog_title(std::move(title));
  if (!checked) return Unexpected(std::move(checked.error()));
  DialogRequest request;
  request.title = std::move(*checked);
  request.filters = {FileFilter{"WAV", {"wav"}}};
  request.suggested_name =
      record.project + "-" + record.line + "-" + record.capture.substr(0, 8) + ".wav";
  const auto chosen = dialogs.save_file(request);
  if (!chosen) return std::optional<std::string>();
  // The copy goes to a temporary sibling first and is renamed over the chosen path, so a
  // chosen path that is the spooled file itself (or a link to it) keeps the capture whole.
  const fs::path folder = chosen->has_parent_path() ? chosen->parent_path() : fs::path(".");
  // Creating the temporary file in the target's own folder keeps the final rename within one file
  // system.
  auto temp = create_temp_file(folder, file_name_text(*chosen));
  if (!temp) return Unexpected(write_failed(*chosen, temp.error()));
  const fs::path temp_path = temp->path;
  // Closes the descriptor, since copy_file opens the path itself. The empty file stays behind,
  // which is why the copy needs overwrite_existing.
  temp->file = UniqueFd();
  std::error_code ec;
  fs::copy_file(wav_path, temp_path, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    discard_path(temp_path);
    return Unexpected(write_failed(*chosen, ec));
  }
  // No discard_path here, unlike after a failed copy: commit_file removes its source when the
  // rename fails.
  if (auto committed = commit_file(temp_path, *chosen, Commit::Replace); !committed) {
    return Unexpected(write_failed(*chosen, committed.error()));
  }
  return std::optional<std::string>(chosen->string());
}

}  // namespace dubdesk

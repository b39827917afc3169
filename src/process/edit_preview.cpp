/*
 * Gives the cached preview of an edited take, rendering it when no file of the matching name
 * exists. The name is derived from the take file's stamp and the edit text, so finding the file is
 * the whole freshness test. The request is checked before waiting for the claim; recovery, the
 * cache lookup, the render and the pruning come after it.
 */
#include "process/edit_preview.hpp"

#include <filesystem>
#include <system_error>

#include "audio_file/wav24.hpp"
#include "core/file_stamp.hpp"
#include "core/files.hpp"
#include "library/processed_recovery.hpp"
#include "library/studio.hpp"
#include "process/cue_keys.hpp"
#include "process/edit_apply.hpp"
#include "process/edit_request.hpp"
#include "process/edit_text.hpp"
#include "process/preview_cache.hpp"
#include "project/project_dir.hpp"
#include "project/project_guard_wait.hpp"

namespace dubdesk {

namespace fs = std::filesystem;

std::string edit_preview_name(std::string_view take, const std::string& stamp,
                              const std::string& edit_text) {
  std::string_view stem = take;
  while (stem.ends_with(".wav")) stem.remove_suffix(4);
  return std::string(stem) + ".e" + short_digest(stamp + "|" + edit_text) + ".wav";
}

Result<std::string> preview_edit_task(Studio& studio, std::string_view id, std::string_view take,
                                      std::span<const Edit> edits) {
  auto project = project_dir(studio, id);
  if (!project) return Unexpected(std::move(project.error()));
  auto source = check_edit_request(*project, take, edits, false);
  if (!source) return Unexpected(std::move(source.error()));
  auto claim = wait_for_project_guard(studio, id);
  if (!claim) return Unexpected(std::move(claim.error()));
  // Recovery comes before the cache folder is created, since that folder lies within the processed
  // folder.
  if (auto recovered = recover_processed_folder(*project); !recovered) {
    return Unexpected(std::move(recovered.error()));
  }
  const fs::path cache = preview_cache_dir(*project);
  std::error_code ec;
  fs::create_directories(cache, ec);
  if (ec) return Unexpected(error_io(ec));
  auto text = edits_json(edits);
  if (!text) return Unexpected(std::move(text.error()));
  const std::string name = edit_preview_name(take, file_stamp(source->path), *text);
  const fs::path preview = cache / name;

  // symlink_status does not follow links, so a link under this name is not reused. A failed touch
  // is ignored and the existing file is still answered.
  if (fs::is_regular_file(fs::symlink_status(preview, ec))) {
    // Reused: touched so that pruning counts it as the newest.
    fs::last_write_time(preview, fs::file_time_type::clock::now(), ec);
    return ".cache/" + name;
  }
  auto bytes = read_take_bytes(source->path);
  if (!bytes) return Unexpected(std::move(bytes.error()));
  const std::optional<fs::path> ffmpeg =
      studio.ffmpeg ? std::optional(*studio.ffmpeg) : std::nullopt;
  auto edited = apply_edits(*bytes, edits, ffmpeg, cache);
  if (!edited) return Unexpected(std::move(edited.error()));
  // The name alone decides later reuse, so a partly written file under it would be served as a
  // finished preview; the write therefore has to be atomic.
  if (auto written = write_file_atomic(preview, encode_wav24(edited->samples, edited->rate));
      !written) {
    return Unexpected(std::move(written.error()));
  }
  prune_preview_cache(cache);
  return ".cache/" + name;
}

}  // namespace dubdesk

/*
 * Renders a list of edits on a take and hands the result to the take store as a new take. Every
 * check on the request and the target line comes before the audio is read, and the metadata is
 * validated before the WAV is encoded. The encoded bytes are then measured against the size limit,
 * digested and saved as an incoming file, which save_edit_take receives with the finished
 * metadata.
 */
#include "process/edit_take.hpp"

#include <cmath>
#include <filesystem>

#include "audio_file/wav24.hpp"
#include "core/digest.hpp"
#include "core/files.hpp"
#include "core/time_stamp.hpp"
#include "library/studio.hpp"
#include "process/edit_apply.hpp"
#include "process/edit_request.hpp"
#include "process/scratch_files.hpp"
#include "project/project_dir.hpp"
#include "takes/derived_takes.hpp"
#include "takes/line_lookup.hpp"
#include "takes/measure_qc.hpp"
#include "takes/put_take.hpp"
#include "takes/script_revision.hpp"
#include "takes/take_meta_checks.hpp"
#include "takes/text_key.hpp"

namespace dubdesk {

namespace fs = std::filesystem;

Result<Json> render_edit_task(const Studio& studio, std::string_view id, std::string_view take,
                              std::span<const Edit> edits, double origin,
                              const std::optional<std::string>& to) {
  auto project = project_dir(studio, id);
  if (!project) return Unexpected(std::move(project.error()));
  auto source = check_edit_request(*project, take, edits, to.has_value());
  if (!source) return Unexpected(std::move(source.error()));
  auto script = read_project_script(*project);
  if (!script) return Unexpected(std::move(script.error()));

  std::string target = source->line;
  std::optional<EditRetarget> retarget;
  // Naming the take's own line counts as no retarget. Only another line needs its text key and the
  // script's revision, both taken from the script read above.
  if (to && *to != source->line) {
    auto line = find_line(*script, *to);
    if (!line) return Unexpected(std::move(line.error()));
    retarget = EditRetarget{text_key(**line, std::nullopt),
                            static_cast<std::uint32_t>(script_revision(*script))};
    target = *to;
  }

  auto bytes = read_take_bytes(source->path);
  if (!bytes) return Unexpected(std::move(bytes.error()));
  const fs::path takes = *project / "takes";
  const std::optional<fs::path> ffmpeg =
      studio.ffmpeg ? std::optional(*studio.ffmpeg) : std::nullopt;
  auto edited = apply_edits(*bytes, edits, ffmpeg, takes);
  if (!edited) return Unexpected(std::move(edited.error()));

  TakeMeta meta;
  // Samples cut at the head move the start later. An origin of 12.5 s with 0.1234567 s cut gives
  // 12.623457.
  meta.film_start = std::round((origin + edited->head_seconds) * 1e6) / 1e6;
  meta.rate = edited->rate;
  meta.clock = Clock::None;
  meta.kind = TakeKind::Edit;
  // The source take and its edits are recorded only when the new take stays on the same line.
  if (!retarget) {
    meta.source = std::string(take);
    meta.edits = std::vector<Edit>(edits.begin(), edits.end());
  }
  meta.created = utc_timestamp();
  meta.qc = measure_qc(edited->samples, edited->rate);
  if (auto valid = validate_take_meta(meta, target); !valid) {
    return Unexpected(std::move(valid.error()));
  }
  const std::string wav = encode_wav24(edited->samples, edited->rate);
  if (wav.size() > kMaxEditWavBytes) return Unexpected(error_new(ErrorCode::EditTooBig));
  // Length in seconds to the millisecond: 100000 samples at 48000 Hz give 2.083.
  const double seconds =
      std::round(static_cast<double>(edited->samples.size()) / edited->rate * 1000) / 1000;
  // The digest covers the encoded file, so the bytes saved below must be these same ones.
  meta.digest = sha1_hex(wav);

  auto incoming = save_incoming(takes, wav);
  if (!incoming) return Unexpected(std::move(incoming.error()));
  // Normally moved into place by the store; whatever is left goes.
  ScratchFiles scratch;
  // Registered before the store runs, so a failure there leaves no incoming file behind.
  scratch.add(*incoming);
  return save_edit_take(EditRequest{*project, takes, target, std::string(take), retarget,
                                    *incoming, seconds, std::move(meta)});
}

}  // namespace dubdesk

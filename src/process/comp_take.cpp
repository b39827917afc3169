/*
 * Renders a comp, a new take pieced together from stretches of existing ones. The request is
 * checked against the project, the script line and the take files before any audio is loaded. Each
 * take is then brought to 48 kHz samples, the pieces are assembled and measured, and the encoded
 * result goes to the saving step together with its metadata.
 */
#include "process/comp_take.hpp"

#include <algorithm>
#include <filesystem>
#include <map>

#include "audio_file/f32_file.hpp"
#include "audio_file/parse.hpp"
#include "audio_file/samples.hpp"
#include "audio_file/wav24.hpp"
#include "core/files.hpp"
#include "core/time_stamp.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "library/studio.hpp"
#include "process/comp_assembly.hpp"
#include "process/edit_request.hpp"
#include "process/scratch_files.hpp"
#include "project/project_dir.hpp"
#include "takes/derived_takes.hpp"
#include "takes/line_lookup.hpp"
#include "takes/measure_qc.hpp"
#include "takes/take_meta_checks.hpp"

namespace dubdesk {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kCompRateHz = 48000;

AppError comp_take_missing(const std::string& take) {
  return error_new(ErrorCode::TakeMissing).with_string("take", take);
}

// A take at another rate, brought to 48 kHz mono by the tool through a scratch file.
Result<std::vector<float>> convert_to_comp_rate(const Studio& studio, const fs::path& takes,
                                                const fs::path& path) {
  if (!studio.ffmpeg) return Unexpected(studio.ffmpeg.error());
  auto temp = create_temp_file(takes, "comp-src");
  if (!temp) return Unexpected(error_io(temp.error()));
  const fs::path scratch = temp->path;
  ScratchFiles cleanup;
  cleanup.add(scratch);
  // Lets go of the file before the tool writes to the same path. The "-y" in the arguments keeps
  // the tool from refusing a file that already exists.
  temp->file.reset();
  const Args args = {"-y", "-v", "error", "-i", path.string(), "-ac", "1",
                     "-ar", "48000", "-f", "f32le", scratch.string()};
  auto ran = FfmpegRun(*studio.ffmpeg, args).run();
  if (!ran) {
    return Unexpected(error_new(ErrorCode::CompFailed).with_detail(error_text(ran.error())));
  }
  // The samples are read before the scratch file's guard goes out of scope.
  return read_f32_file(scratch);
}

Result<std::vector<float>> load_comp_take(const Studio& studio, const fs::path& takes,
                                          const std::string& take) {
  auto bytes = read_existing_file(takes / take);
  if (!bytes) return Unexpected(comp_take_missing(take));
  // Only a view into the loaded bytes, which must stay alive until the samples are extracted.
  const auto image = std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
  auto info = parse_wav(image);
  if (!info) return Unexpected(std::move(info.error()));
  if (info->rate == kCompRateHz) return wav_samples_f32(image, *info);
  return convert_to_comp_rate(studio, takes, takes / take);
}

AppError comp_beyond_end(const Piece& piece, double seconds) {
  AppError error = error_new(ErrorCode::CompBeyondEnd);
  error.params["from"] = piece.from;
  error.params["to"] = piece.to;
  error.params["take"] = piece.take;
  error.params["seconds"] = seconds;
  return error;
}

}  // namespace

Result<Json> render_comp_task(const Studio& studio, std::optional<double> origin,
                              std::string_view id, std::string_view line,
                              std::vector<Piece> recipe, std::vector<std::string> parts) {
  auto project = project_dir(studio, id);
  if (!project) return Unexpected(std::move(project.error()));
  auto script = read_project_script(*project);
  if (!script) return Unexpected(std::move(script.error()));
  auto line_value = find_line(*script, line);
  if (!line_value) return Unexpected(std::move(line_value.error()));
  if (recipe.empty()) return Unexpected(error_invalid("an empty comp"));
  for (std::size_t i = 0; i + 1 < recipe.size(); ++i) {
    const Piece& piece = recipe[i];
    // A piece from 1.0 to 2.5 placed at 0 ends at 1.5, so the next may start at 1.5 or later; a
    // gap is allowed. The microsecond of slack absorbs rounding in times that meet exactly.
    if ((piece.to - piece.from) + piece.at - 0.000001 > recipe[i + 1].at) {
      return Unexpected(error_invalid("comp pieces overlap"));
    }
  }
  // Makes sure the parts name every take the recipe uses, without adding one twice. Parts the
  // caller listed beyond those stay in.
  for (const Piece& piece : recipe) {
    if (std::find(parts.begin(), parts.end(), piece.take) == parts.end()) {
      parts.push_back(piece.take);
    }
  }

  TakeMeta meta;
  meta.film_start = origin;
  meta.clock = Clock::None;
  meta.kind = TakeKind::Comp;
  // Copied, because the recipe itself is still needed for the assembly and the save.
  meta.recipe = recipe;
  meta.parts = parts;
  meta.created = utc_timestamp();
  if (auto valid = validate_take_meta(meta, line); !valid) {
    return Unexpected(std::move(valid.error()));
  }
  const fs::path takes = *project / "takes";
  // Covers the parts that no piece uses as well, so a missing one is reported before any decoding.
  for (const std::string& part : parts) {
    if (!is_existing_file(takes / part)) return Unexpected(comp_take_missing(part));
  }

  // Each take is loaded once, however many pieces use it. The spans below point into these
  // vectors, which works because inserting into a std::map does not move its existing elements.
  std::map<std::string, std::vector<float>> loaded;
  std::vector<std::span<const float>> piece_takes;
  std::vector<double> take_seconds;
  for (const Piece& piece : recipe) {
    auto found = loaded.find(piece.take);
    if (found == loaded.end()) {
      auto samples = load_comp_take(studio, takes, piece.take);
      if (!samples) return Unexpected(std::move(samples.error()));
      found = loaded.emplace(piece.take, std::move(*samples)).first;
    }
    const double seconds = static_cast<double>(found->second.size()) / kCompRateHz;
    // Allows 1 ms past the end: in a take of 96000 samples, or 2 s, a piece may end at 2.0005 but
    // not at 2.002. The assembly cuts such a piece off at the take's last sample.
    if (piece.to > seconds + 0.001) return Unexpected(comp_beyond_end(piece, seconds));
    piece_takes.emplace_back(found->second);
    take_seconds.push_back(seconds);
  }

  const std::vector<float> comp =
      assemble_comp(recipe, piece_takes, comp_overlaps(recipe, take_seconds));
  const Qc qc = measure_qc(comp, kCompRateHz);
  std::string wav = encode_wav24(comp, kCompRateHz);
  // Checked before the temporary file is made, so an oversized comp writes nothing to the takes
  // folder.
  if (wav.size() > kMaxCompWavBytes) return Unexpected(error_new(ErrorCode::CompTooBig));
  auto temp = create_temp_file(takes, "comp");
  if (!temp) return Unexpected(error_io(temp.error()));
  ScratchFiles cleanup;
  // The path is registered before the temporary file is moved into the request, as it may not be
  // readable from here afterwards.
  cleanup.add(temp->path);
  return save_comp_take(CompRequest{std::move(wav), qc, std::move(*temp), *project, takes,
                                          std::string(line), **line_value, std::move(recipe),
                                          std::move(meta)});
}

}  // namespace dubdesk

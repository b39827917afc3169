#include "mix/bed_audio.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "core/files.hpp"
#include "ffmpeg/filter_graph.hpp"
#include "ffmpeg/probe_cache.hpp"
#include "project/project_dir.hpp"
#include "stems/bed_source.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

namespace {

constexpr double kRate = 48000;

// A shape asks for shaping when it has a stem blend or a band lane: {} and
// {"sep": null, "band": null}, or their array forms, are the plain bed.
bool asks_for_shaping(const Json& shape) {
  if (shape.is_null()) return false;
  if (!shape.is_object() && !shape.is_array()) return true;
  return std::any_of(shape.begin(), shape.end(), [](const Json& member) { return !member.is_null(); });
}

}  // namespace

Args bed_span_args(const fs::path& source, std::uint32_t stream, double seek, std::int64_t skip,
                   std::int64_t count, bool stereo) {
  return {"-loglevel", "error", "-ss", fmt::format("{:.6f}", seek), "-i", source.string(),
          "-map", fmt::format("0:a:{}", stream), "-af",
          FilterChain(Filter("aresample").arg("48000").set("first_pts", "0"))
              .then(Filter("atrim")
                        .set("start_sample", std::to_string(skip))
                        .set("end_sample", std::to_string(skip + count)))
              .then(Filter("aformat").set("channel_layouts", stereo ? "stereo" : "mono"))
              .text(),
          "-f", "f32le", "pipe:1"};
}

Result<std::string> decode_bed_span(const fs::path& tool, const fs::path& source,
                                    std::uint32_t stream, std::int64_t first, std::int64_t count,
                                    bool stereo) {
  auto probe = probe_media_once(tool, source);
  if (!probe) return Unexpected(std::move(probe).error());
  const double t = static_cast<double>(first) / kRate + (probe->video_start - probe->start);
  const double seek = std::max(t - 1, 0.0);
  // At most a second of samples; a start the probe could not read counts as none.
  const double ahead = (t - seek) * kRate;
  const std::int64_t skip = std::isnan(ahead) ? 0 : std::llround(ahead);
  auto ended = FfmpegRun(tool, bed_span_args(source, stream, seek, skip, count, stereo))
                   .discard_errors()
                   .to_bytes();
  if (!ended) return Unexpected(std::move(ended).error());
  if (ended->code != 0) return Unexpected(error_new(ErrorCode::MixBedUnreadable));
  // The tool ends early at the end of the source: the rest of the span is silence.
  std::string samples = std::move(ended->output);
  samples.resize(static_cast<std::size_t>(count) * (stereo ? 2 : 1) * sizeof(float), '\0');
  return samples;
}

Result<std::string> bed_audio(const Studio& studio, std::string_view id, std::int64_t from,
                              std::int64_t len, std::string_view layout, const Json& shape) {
  // Compared unsigned, so that a negative start or length fails too.
  const auto start = static_cast<std::uint64_t>(from);
  const auto count = static_cast<std::uint64_t>(len);
  if (start >= kBedSpanStarts || count < 1 || count > kMaxBedSpan) {
    return Unexpected(error_invalid("a bed span is up to a minute inside the film"));
  }
  if (layout != "mono" && layout != "stereo") {
    return Unexpected(error_invalid("a bed layout is mono or stereo"));
  }
  auto folder = project_dir(studio, id);
  if (!folder) return Unexpected(std::move(folder).error());
  auto film = read_json_file(*folder / "film.json");
  if (!film) return Unexpected(std::move(film).error());
  if (asks_for_shaping(shape)) return Unexpected(error_unavailable());
  if (!studio.ffmpeg) return Unexpected(studio.ffmpeg.error());
  const BedFile source = bed_file(*folder, film->value_or(Json(nullptr)));
  return decode_bed_span(*studio.ffmpeg, source.path, source.stream, from, len,
                         layout == "stereo");
}

}  // namespace dubdesk

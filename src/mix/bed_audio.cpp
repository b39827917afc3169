/*
 * Cuts a span of the film's bed out of its source by running the tool and collecting raw float
 * samples in memory. A plain request is decoded and padded to length; a shaped one is decoded with
 * a margin on both sides, run through BedMix and trimmed back to the span. Both ways go through
 * decode_span, which returns short data where a source ends, and its callers decide whether to
 * pad. Shape values must pass check_shape before they reach the mix.
 */
#include "mix/bed_audio.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/files.hpp"
#include "ffmpeg/filter_graph.hpp"
#include "ffmpeg/probe_cache.hpp"
#include "mix/bed_mix.hpp"
#include "project/project_dir.hpp"
#include "stems/bed_source.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

namespace {

constexpr double kRate = 48000;
constexpr std::size_t kMostKnots = 20008;

// At most kMostKnots knots at strictly rising positions, each value within [low, high].
bool lane_within(const std::vector<Knot>& lane, double low, double high) {
  if (lane.size() > kMostKnots) return false;
  for (std::size_t i = 0; i < lane.size(); ++i) {
    // Equal positions fail as well, so no two knots share a place.
    if (i > 0 && lane[i].first <= lane[i - 1].first) return false;
    // Written as a negated test so that NaN, for which both comparisons are false, is refused.
    if (!(lane[i].second >= low && lane[i].second <= high)) return false;
  }
  return true;
}

bool gain_within(double gain) { return gain >= 0 && gain <= 16; }

// At most `count` whole frames of the source from timeline sample `first`: fewer where the
// source ends first.
Result<std::string> decode_span(const fs::path& tool, const fs::path& source, std::uint32_t stream,
                                std::int64_t first, std::int64_t count, bool stereo, bool align) {
  double picture_offset = 0;
  if (align) {
    auto probe = probe_media_once(tool, source);
    if (!probe) return Unexpected(std::move(probe).error());
    // An input seek counts from the start of the container, while timeline 0 is the first picture.
    // With a container start of 0 and a video start of 0.5, timeline sample 0 lies 0.5 seconds
    // into the file.
    picture_offset = probe->video_start - probe->start;
  }
  const double t = static_cast<double>(first) / kRate + picture_offset;
  // Seeks a second early and leaves the exact cut to the sample trim. For sample 240000 with an
  // offset of 0.5, t is 5.5, the seek goes to 4.5 and 48000 samples are skipped. For sample 24000
  // without an offset, the seek is held at 0 and 24000 are skipped.
  const double seek = std::max(t - 1, 0.0);
  // At most a second of samples; a start the probe could not read counts as none.
  const double ahead = (t - seek) * kRate;
  const std::int64_t skip = std::isnan(ahead) ? 0 : std::llround(ahead);
  auto ended = FfmpegRun(tool, bed_span_args(source, stream, seek, skip, count, stereo))
                   .discard_errors()
                   .to_bytes();
  if (!ended) return Unexpected(std::move(ended).error());
  if (ended->code != 0) return Unexpected(error_new(ErrorCode::MixBedUnreadable));
  std::string samples = std::move(ended->output);
  const std::size_t frame_bytes = (stereo ? 2 : 1) * sizeof(float);
  // Drops a partial frame at the end and anything beyond `count`: 20 bytes of stereo, at 8 bytes a
  // frame, become 16. It never lengthens the data.
  samples.resize(std::min(samples.size() / frame_bytes, static_cast<std::size_t>(count)) * frame_bytes);
  return samples;
}

// The shaped bed of `count` frames from `start`: film and stems decoded, blended and read
// to the end.
Result<std::string> shaped_bed(const fs::path& tool, const fs::path& folder, const BedFile& source,
                               std::int64_t start, std::int64_t count, bool stereo,
                               const Shape& shape) {
  // The sources as long as they are, so that the bed mix finds a stem that ends long before
  // the film as the mix render does; silence fills the answer after the film's end.
  auto film = decode_span(tool, source.path, source.stream, start, count, stereo, true);
  if (!film) return Unexpected(std::move(film).error());
  std::optional<BedStems> stems;
  if (shape.sep) {
    const fs::path folder_of_stems = folder / "stems";
    BedStems decoded;
    // With a voice gain of 0 the voice stem is not decoded at all, so its absence cannot fail the
    // request. BedMix makes the same test on the gain before using the voice.
    if (shape.sep->voice != 0) {
      auto voice = decode_stem_span(tool, folder_of_stems, "original-voice.flac", start, count, stereo);
      if (!voice) return Unexpected(std::move(voice).error());
      decoded.voice = std::move(*voice);
    }
    auto music = decode_stem_span(tool, folder_of_stems, "original-music.flac", start, count, stereo);
    if (!music) return Unexpected(std::move(music).error());
    decoded.music = std::move(*music);
    auto effects = decode_stem_span(tool, folder_of_stems, "original-effects.flac", start, count, stereo);
    if (!effects) return Unexpected(std::move(effects).error());
    decoded.effects = std::move(*effects);
    stems = std::move(decoded);
  }
  // The mix gets `start`, not the span asked for, because the lanes are looked up by timeline
  // position and the sources begin there.
  BedMix mix(stereo ? 2 : 1, shape, start, std::make_unique<BytesReader>(std::move(*film)),
             std::move(stems));
  std::string shaped;
  shaped.reserve(static_cast<std::size_t>(count) * (stereo ? 8 : 4));
  std::vector<std::uint8_t> buffer(1 << 16);
  for (;;) {
    const auto got = mix.read(buffer);
    if (!got) {
      // An interrupted read has lost nothing and is tried again; any other error ends the whole
      // request, and the frames gathered so far are discarded.
      if (got.error() == std::errc::interrupted) continue;
      return Unexpected(read_failure(got.error()));
    }
    if (*got == 0) {
      // Pads with zero bytes, which are silent float samples, so the result has exactly `count`
      // frames and the caller's cut stays within it.
      shaped.resize(static_cast<std::size_t>(count) * (stereo ? 8 : 4), '\0');
      return shaped;
    }
    shaped.append(reinterpret_cast<const char*>(buffer.data()), *got);
  }
}

}  // namespace

Args bed_span_args(const fs::path& source, std::uint32_t stream, double seek, std::int64_t skip,
                   std::int64_t count, bool stereo) {
  // -ss stands before -i, which makes it a seek in the input rather than decoding and discarding
  // up to that point. first_pts=0 pads or trims the audio to begin at the seek point, so that the
  // sample numbers in atrim count from there. end_sample is exclusive: a skip of 48000 and a count
  // of 96000 keep samples 48000 to 143999.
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
                                    bool stereo, bool align) {
  auto samples = decode_span(tool, source, stream, first, count, stereo, align);
  if (!samples) return Unexpected(std::move(samples).error());
  // The tool ends early at the end of the source: the rest of the span is silence.
  samples->resize(static_cast<std::size_t>(count) * (stereo ? 2 : 1) * sizeof(float), '\0');
  return samples;
}

Result<std::unique_ptr<ByteReader>> decode_stem_span(const fs::path& tool, const fs::path& stems,
                                                     const std::string& name, std::int64_t first,
                                                     std::int64_t count, bool stereo) {
  // Stems are taken from their first audio stream and not aligned to a picture. The bytes are left
  // unpadded, because padding would hide a truncated stem from the check in BedMix.
  auto bytes = decode_span(tool, stems / name, 0, first, count, stereo, false);
  if (!bytes) return Unexpected(std::move(bytes).error());
  return std::make_unique<BytesReader>(std::move(*bytes));
}

Status check_shape(const Shape& shape) {
  if (const auto& sep = shape.sep) {
    // The voice gain is checked even when it is 0 and the voice goes unused.
    if (!lane_within(sep->weight, 0, 1) || !gain_within(sep->music) ||
        !gain_within(sep->effects) || !gain_within(sep->voice)) {
      return Unexpected(error_invalid("bed shape: bad separation plan"));
    }
  }
  if (shape.band && !lane_within(*shape.band, -60, 24)) {
    return Unexpected(error_invalid("bed shape: bad band lane"));
  }
  return {};
}

Result<std::string> bed_audio(const Studio& studio, std::string_view id, std::int64_t from,
                              std::int64_t len, std::string_view layout,
                              const std::optional<Shape>& shape) {
  // Compared unsigned, so that a negative start or length fails too.
  if (static_cast<std::uint64_t>(from) >= kBedSpanStarts || static_cast<std::uint64_t>(len) < 1 ||
      static_cast<std::uint64_t>(len) > kMaxBedSpan) {
    return Unexpected(error_invalid("a bed span is up to a minute inside the film"));
  }
  // The layout decides the frame size in all that follows, so other names are refused before the
  // disk is touched.
  if (layout != "mono" && layout != "stereo") {
    return Unexpected(error_invalid("a bed layout is mono or stereo"));
  }
  auto folder = project_dir(studio, id);
  if (!folder) return Unexpected(std::move(folder).error());
  auto film = read_json_file(*folder / "film.json");
  if (!film) return Unexpected(std::move(film).error());
  const bool stereo = layout == "stereo";
  const BedFile source = bed_file(*folder, film->value_or(Json(nullptr)));
  // A shape with neither part would leave the bed unchanged, so it skips the margin and the mix
  // and needs no check.
  if (!shape || (!shape->sep && !shape->band)) {
    if (!studio.ffmpeg) return Unexpected(studio.ffmpeg.error());
    return decode_bed_span(*studio.ffmpeg, source.path, source.stream, from, len, stereo, true);
  }
  // Comes before the test for the tool, so a bad shape is reported as such even where ffmpeg is
  // unavailable.
  if (auto checked = check_shape(*shape); !checked) return Unexpected(std::move(checked).error());
  if (!studio.ffmpeg) return Unexpected(studio.ffmpeg.error());
  // The band's filter reaches 600 frames either side of each frame of the span.
  const std::int64_t start = std::max<std::int64_t>(from - kBedReach, 0);
  // The margin before the span shrinks at the film's start. With `len` 48000, `from` 1000 gives
  // start 400 and count 49200; `from` 200 gives start 0 and count 48800.
  const std::int64_t count = len + (from - start) + kBedReach;
  auto shaped = shaped_bed(*studio.ffmpeg, *folder, source, start, count, stereo, *shape);
  if (!shaped) return Unexpected(std::move(shaped).error());
  const std::size_t frame_bytes = stereo ? 8 : 4;
  // Cuts the margins off again: for stereo with `from` 1000 and start 400, the first 600 frames,
  // or 4800 bytes, are passed over.
  return shaped->substr(static_cast<std::size_t>(from - start) * frame_bytes,
                        static_cast<std::size_t>(len) * frame_bytes);
}

}  // namespace dubdesk

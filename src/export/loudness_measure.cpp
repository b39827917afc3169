#include "export/loudness_measure.hpp"

#include <cmath>

#include "core/files.hpp"
#include "ffmpeg/lufs_summary.hpp"

namespace dubdesk {
namespace {

constexpr double kGateLufs = -70.0;
constexpr double kPeakOffset = 0.0005;

}  // namespace

Loudness loudness_of(const AudioFigures& figures) {
  // The offset keeps the logarithm finite at a peak of 0 and lifts full scale by only 0.004 dB.
  Loudness out{.lufs = figures.lufs.value_or(kGateLufs),
               .true_peak = 20.0 * std::log10(figures.peak + kPeakOffset)};
  if (std::isfinite(figures.range) && figures.range > 0) out.lra = figures.range;
  return out;
}

Result<Loudness> measure_loudness(const std::filesystem::path& tool,
                                  const std::filesystem::path& file) {
  const auto figures = measure_audio(tool, file);
  if (!figures) {
    if (figures.error().code == ErrorCode::FfmpegSpawn) return Unexpected(figures.error());
    return Unexpected(error_new(ErrorCode::MediaLoudness).with_string("file", file_name_text(file)));
  }
  return loudness_of(*figures);
}

std::optional<double> profile_level(MeasureKind kind, const AudioFigures& figures) {
  if (figures.frames == 0) return std::nullopt;
  if (kind == MeasureKind::Rms) return figures.levels.rms;
  // The signal's own loudness comes first; the looped one counts only when that is absent or not
  // valid.
  for (const auto& lufs : {figures.lufs, figures.looped_lufs}) {
    if (lufs && valid_lufs(*lufs)) return lufs;
  }
  return std::nullopt;
}

}  // namespace dubdesk

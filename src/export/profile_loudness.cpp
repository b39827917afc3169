/*
 * Applies the gain and the true-peak limiter to a rendered mix in one tool run, then measures the
 * resulting master by the profile's own measure. Only the render can fail the call; a master that
 * cannot be measured comes back as an empty value.
 */
#include "export/profile_loudness.hpp"

#include <cmath>

#include "export/audio_meter.hpp"
#include "export/loudness_measure.hpp"
#include "export/master_work.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/filter_number.hpp"
#include "ffmpeg/peak_limiter.hpp"

namespace dubdesk {

std::optional<double> measure_for_profile(const std::filesystem::path& tool, MeasureKind kind,
                                          const std::filesystem::path& file) {
  const auto figures = measure_audio(tool, file);
  if (!figures) return std::nullopt;
  return profile_level(kind, *figures);
}

std::string limiter_chain(MeasureKind kind, double gain_db, double ceiling_dbtp) {
  if (kind == MeasureKind::None) return "anull";
  // The gain comes before the limiter, so the peaks it raises are still caught. A ceiling of -1.5
  // dB becomes the factor 10^(-1.5/20), written as 0.8414.
  return FilterChain(Filter("volume").arg(fixed_number(gain_db, 2) + "dB"))
      .then(peak_limiter(fixed_number(std::pow(10.0, ceiling_dbtp / 20.0), 4)))
      .text();
}

Result<std::optional<double>> limit_true_peak(const MasterWork& render, double gain_db,
                                              double ceiling_dbtp) {
  // "-y" lets a repeated pass replace the earlier master.
  const Args args = {"-y",    "-i",        render.mix.string(),
                     "-af",   limiter_chain(render.profile.measure, gain_db, ceiling_dbtp),
                     "-ar",   "48000",     "-c:a",
                     "pcm_f32le", "-rf64", "auto",
                     render.master.string()};
  if (auto rendered = work_run(render, args).run(); !rendered) {
    return Unexpected(std::move(rendered).error());
  }
  return measure_for_profile(render.tool, render.profile.measure, render.master);
}

}  // namespace dubdesk

/*
 * Brings a file to the target loudness by measuring it, applying a gain with a limiter and
 * measuring the result. The limiter can take loudness away, which the first gain does not foresee,
 * so a second render may follow with an adjusted gain.
 */
#include "process/level_render.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "ffmpeg/loudness.hpp"
#include "ffmpeg/filter_number.hpp"
#include "process/process_context.hpp"
#include "render/render_plan.hpp"

namespace dubdesk {

Status render_gain_limited(const ProcessContext& context, const std::filesystem::path& input,
                           const std::filesystem::path& output, double gain_db) {
  RenderPlan plan;
  plan.sources = {{input}};
  plan.stages = {GainStage{gain_db}, LimiterStage{std::string(kVoicePeakLimit)}};
  return render_to_file(plan, {output, SampleFormat::Pcm24, 48000, 1}, context.runner());
}

Result<std::optional<double>> render_level(const ProcessContext& context,
                                           const std::filesystem::path& input,
                                           const std::filesystem::path& output) {
  const auto lufs = measure_lufs(context.tool, input);
  if (!lufs) {
    // Without a measurement the file is still rendered at 0 dB, so the output has the right format
    // and peak limit.
    if (auto done = render_gain_limited(context, input, output, 0); !done) {
      return Unexpected(std::move(done.error()));
    }
    return std::optional<double>();
  }
  // At -30 LUFS the gain is 12 dB. At -60 it would be 42, and the cap holds it at 30.
  const double gain = round_half_up(std::min(kTargetLufs - *lufs, 30.0), 2);
  if (auto done = render_gain_limited(context, input, output, gain); !done) {
    return Unexpected(std::move(done.error()));
  }
  const auto first = measure_lufs(context.tool, output);
  if (!first || std::fabs(*first - kTargetLufs) < 0.05) return first;
  const double corrected = round_half_up(std::min(gain + (kTargetLufs - *first), 30.0), 2);
  // Starts from the input again and overwrites the first output, so the limiter is not applied
  // twice. A gain of 12 that reached -18.4 becomes 12.4.
  if (auto done = render_gain_limited(context, input, output, corrected); !done) {
    return Unexpected(std::move(done.error()));
  }
  return measure_lufs(context.tool, output);
}

}  // namespace dubdesk

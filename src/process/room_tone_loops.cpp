/*
 * Builds one endlessly repeatable stretch of samples per source and packs the loops with their
 * spans. The loops keep the order of the sources, because spans refer to them by index.
 */
#include "process/room_tone_loops.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/fades.hpp"
#include "dsp/levels.hpp"

namespace dubdesk {

namespace {

constexpr std::size_t kLoopCrossfade = 2400;

std::vector<float> seamless_loop(const RoomToneSource& source, unsigned channels) {
  const std::size_t usable = std::min(source.usable, source.samples.size());
  const std::vector<float>& x = source.samples;
  // At most a quarter of the material, so the crossfade never takes up the whole loop. 48000
  // usable samples give a fade of 2400 and a loop of 45600.
  const std::size_t fade = std::min(usable / 4, kLoopCrossfade);
  const std::size_t length = usable - fade;
  std::vector<double> loop(length);
  // The body starts at x[fade]; the samples before it are saved for the end.
  for (std::size_t j = 0; j + fade < length; ++j) loop[j] = x[fade + j];
  for (std::size_t k = 0; k < fade; ++k) {
    const std::size_t j = length - fade + k;
    const FadeGains gains = equal_power_fade(k, fade);
    // The tail fades into x[0] to x[fade - 1], so the wrap back to x[fade] continues the recording
    // without a jump.
    loop[j] = gains.in * x[k] + gains.out * x[fade + j];
  }
  // Measured after blending, so the level matched is that of the loop itself.
  const double level = power_db(mean_square(loop));
  const double per_channel = channels == 2 ? 0.7071067811865476 : 1.0;
  const double scale = std::pow(10.0, (source.target_db - level) / 20) * per_channel;
  std::vector<float> scaled(length);
  for (std::size_t j = 0; j < length; ++j) scaled[j] = static_cast<float>(loop[j] * scale);
  return scaled;
}

}  // namespace

RoomToneFill make_room_tone_loops(const std::vector<RoomToneSource>& sources,
                                  std::vector<FillSpan> spans, unsigned channels) {
  RoomToneFill fill{{}, std::move(spans), channels};
  fill.loops.reserve(sources.size());
  for (const RoomToneSource& source : sources) fill.loops.push_back(seamless_loop(source, channels));
  return fill;
}

}  // namespace dubdesk

#include "process/room_tone_loops.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dubdesk {

namespace {

constexpr std::size_t kLoopCrossfade = 2400;

std::vector<float> seamless_loop(const RoomToneSource& source, unsigned channels) {
  const std::size_t usable = std::min(source.usable, source.samples.size());
  const std::vector<float>& x = source.samples;
  const std::size_t fade = std::min(usable / 4, kLoopCrossfade);
  const std::size_t length = usable - fade;
  std::vector<double> loop(length);
  for (std::size_t j = 0; j + fade < length; ++j) loop[j] = x[fade + j];
  for (std::size_t k = 0; k < fade; ++k) {
    const std::size_t j = length - fade + k;
    const double theta = (static_cast<double>(k) + 0.5) / static_cast<double>(fade) *
                         std::numbers::pi / 2;
    loop[j] = std::sin(theta) * x[k] + std::cos(theta) * x[fade + j];
  }
  double sum = 0;
  for (const double sample : loop) sum += sample * sample;
  const double level = 10 * std::log10(sum / static_cast<double>(length));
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

/*
 * Mixes a stretch of a plan's sounds and beeps into interleaved stereo and lays stereo onto one
 * channel pair of a device. mix_into turns output frames into film frames, adds each sound to its
 * group's bus, folds the buses into their parents from the deepest up, and adds the beeps last.
 * Ranges are half-open and counted in film frames. Everything is added to what the stereo buffer
 * already holds, so a caller that wants the mix alone clears it first.
 */
#include "audio/film_mix.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "dsp/envelope.hpp"

namespace dubdesk {
namespace {

struct PanGains {
  double left;
  double right;
};

// A mono sound is spread at equal power (each side at -3 dB in the middle); a stereo one is
// balanced, the far side turned down.
PanGains pan_gains(const MixSound& sound, double group_pan) {
  // Mono at pan 0 gives an angle of pi/4 and about 0.707 on both sides; at 1 it gives 0 and 1.
  // Stereo at 0.5 gives 0.5 left and 1 right.
  const double pan = std::clamp(sound.pan + group_pan, -1.0, 1.0);
  if (sound.channels == 1) {
    const double angle = (pan + 1) * std::numbers::pi / 4;
    return {std::cos(angle), std::sin(angle)};
  }
  return {std::min(1.0, 1 - pan), std::min(1.0, 1 + pan)};
}

void add_sound(const MixPlan& plan, const MixSound& sound, double group_pan,
               std::int64_t film_first, std::int64_t frames, std::span<float> stereo) {
  const std::int64_t length = sound.frames();
  // The overlap of the range, the sound and the play, in the sound's own frames.
  const std::int64_t start = std::max({film_first, sound.at, plan.from});
  // With film_first 1000, 480 frames and a sound of 100 frames at 1200, this yields 1200 to 1300,
  // written from stereo frame 200 on.
  const std::int64_t end = std::min({film_first + frames, sound.at + length, plan.until});
  if (start >= end) return;
  double gain = sound.gain;
  if (sound.film) gain *= plan.film_gain;
  if (gain == 0) return;
  const PanGains pan = pan_gains(sound, group_pan);
  const std::int64_t fade_in = std::min(sound.fade_in, length);
  const std::int64_t fade_out = std::min(sound.fade_out, length);
  // The knots count from the sound's start. A side without a fade has its outer knot at 1, so the
  // sound begins or ends at full gain.
  const std::array<EnvelopeKnot, 4> knots{{{0, fade_in > 0 ? 0.0 : 1.0},
                                            {fade_in, 1.0},
                                            {length - fade_out, 1.0},
                                            {length, fade_out > 0 ? 0.0 : 1.0}}};
  const float* samples = sound.samples->data();
  float* out = stereo.data();
  EnvelopeCursor env(sound.env);
  constexpr double kNepersPerDb = std::numbers::ln10 / 20;
  for (std::int64_t f = start; f < end; ++f) {
    const std::int64_t i = f - sound.at;
    const bool fading = i < fade_in || i >= length - fade_out;
    double g = fading ? gain * envelope_value_at(knots, i) : gain;
    // The sound's own envelope is in decibels and runs on film frames, unlike the fades: -20 dB
    // gives exp(-2.303), a factor of 0.1.
    if (!sound.env.empty()) g *= std::exp(env.value_at(f) * kNepersPerDb);
    const std::size_t o = 2 * static_cast<std::size_t>(f - film_first);
    if (sound.channels == 1) {
      const double s = samples[i] * g;
      out[o] += static_cast<float>(s * pan.left);
      out[o + 1] += static_cast<float>(s * pan.right);
    } else {
      out[o] += static_cast<float>(samples[2 * i] * g * pan.left);
      out[o + 1] += static_cast<float>(samples[2 * i + 1] * g * pan.right);
    }
  }
}

void add_beep(const MixPlan& plan, const MixBeep& beep, std::int64_t film_first,
              std::int64_t frames, std::span<float> stereo) {
  const std::int64_t start = std::max({film_first, beep.at, plan.from});
  const std::int64_t end = std::min({film_first + frames, beep.at + beep.length, plan.until});
  if (start >= end) return;
  // At 48 kHz the rise takes 144 frames and the fall 384, so the beep starts and ends at zero
  // instead of with a click.
  const auto rise = static_cast<std::int64_t>(std::lround(0.003 * plan.rate));
  const auto fall = static_cast<std::int64_t>(std::lround(0.008 * plan.rate));
  const std::array<EnvelopeKnot, 4> knots{{{0, 0.0},
                                            {rise, beep.level},
                                            {beep.length - fall, beep.level},
                                            {beep.length, 0.0}}};
  const double step = 2 * std::numbers::pi * beep.frequency / plan.rate;
  for (std::int64_t f = start; f < end; ++f) {
    // The phase counts from the beep's start, not from the buffer's, so a beep cut across two
    // calls goes on without a jump.
    const std::int64_t i = f - beep.at;
    const auto s = static_cast<float>(envelope_value_at(knots, i) * std::sin(step * i));
    const std::size_t o = 2 * static_cast<std::size_t>(f - film_first);
    stereo[o] += s;
    stereo[o + 1] += s;
  }
}

// How many parents lie between a group and the output.
std::size_t depth_of(const MixPlan& plan, const std::string& name) {
  std::size_t depth = 0;
  // A group directly on the output has depth 1, its child 2. The bound ends a ring of parents: two
  // groups that name each other stop at 3.
  for (auto at = plan.groups.find(name); at != plan.groups.end() && depth <= plan.groups.size();
       at = plan.groups.find(at->second.parent)) {
    ++depth;
  }
  return depth;
}

float peak_of(std::span<const float> stereo) {
  float peak = 0;
  for (const float s : stereo) peak = std::max(peak, std::abs(s));
  return peak;
}

}  // namespace

MixBeep count_in_beep(std::uint32_t rate, std::int64_t at, double frequency, double seconds,
                      double level) {
  // The length is rounded to whole frames: 0.05 seconds at 48 kHz make 2400.
  return {at, frequency, static_cast<std::int64_t>(std::lround(seconds * rate)), level};
}

void mix_into(const MixPlan& plan, std::uint64_t first, std::span<float> stereo,
              GroupPeaks* peaks) {
  const auto frames = static_cast<std::int64_t>(stereo.size() / 2);
  // The origin is the output frame at which film frame 0 falls: output frame 48000 with origin
  // 47000 is film frame 1000. Before the origin the result is negative.
  const std::int64_t film_first = static_cast<std::int64_t>(first) - plan.origin;
  // Each group sums into a buffer of its own; the deepest pass theirs on first, so a bus
  // holds every child's sound before its gain and its peak are taken.
  std::map<std::string, std::vector<float>> buses;
  for (const auto& [name, group] : plan.groups) buses[name].assign(stereo.size(), 0.0f);
  const auto bus_of = [&](const std::string& name) -> std::span<float> {
    const auto found = buses.find(name);
    // A name that is no group leads straight to the output; this serves sounds and parents alike.
    return found == buses.end() ? stereo : std::span<float>(found->second);
  };
  for (const MixSound& sound : plan.sounds) {
    const auto group = plan.groups.find(sound.group);
    const double pan = group == plan.groups.end() ? 0.0 : group->second.pan;
    add_sound(plan, sound, pan, film_first, frames, bus_of(sound.group));
  }
  std::vector<std::pair<std::size_t, std::string>> order;
  for (const auto& [name, group] : plan.groups) order.emplace_back(depth_of(plan, name), name);
  // Descending by depth, then by name, so a child is always folded in before its parent is scaled.
  // Gains multiply on the way: 0.5 inside 0.5 leaves 0.25.
  std::sort(order.begin(), order.end(), std::greater<>());
  for (const auto& [depth, name] : order) {
    const MixGroup& group = plan.groups.at(name);
    std::vector<float>& bus = buses[name];
    for (float& s : bus) s = static_cast<float>(s * group.gain);
    // Taken after the gain and kept as the maximum over calls, until the caller resets it.
    if (peaks) (*peaks)[name] = std::max((*peaks)[name], peak_of(bus));
    std::span<float> into = bus_of(group.parent);
    for (std::size_t i = 0; i < bus.size(); ++i) into[i] += bus[i];
  }
  // Beeps bypass the groups, so no group gain or peak includes them.
  for (const MixBeep& beep : plan.beeps) add_beep(plan, beep, film_first, frames, stereo);
}

bool route_pair(std::span<const float> stereo, std::uint16_t pair, std::uint16_t channels,
                std::span<float> device) {
  // Pair 1 needs channels 2 and 3, so at least 4 channels. A refusal leaves the device buffer
  // untouched.
  if (pair > 0 && channels < 2 * pair + 2) return false;
  std::fill(device.begin(), device.end(), 0.0f);
  const std::size_t frames = stereo.size() / 2;
  for (std::size_t f = 0; f < frames; ++f) {
    const float left = stereo[2 * f];
    const float right = stereo[2 * f + 1];
    float* frame = device.data() + f * channels;
    if (channels == 1) {
      // Halving the sum keeps two full-scale sides within full scale.
      frame[0] = 0.5f * (left + right);
    } else {
      frame[2 * pair] = left;
      frame[2 * pair + 1] = right;
    }
  }
  return true;
}

}  // namespace dubdesk

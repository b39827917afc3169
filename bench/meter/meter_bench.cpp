// The streaming loudness meter against libebur128 measuring the same things (momentary,
// short-term, integrated, range, true peak) on the same samples fed in the same blocks of
// 1024 frames: speech-like noise bursts, stereo at 48 kHz and mono at 44.1 kHz, each timed as
// the best of five runs. Prints the times and, last, the ratio ours / libebur128.
// Usage: meter_bench [SECONDS]
#include <ebur128.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "dsp/loudness_meter.hpp"

namespace {

using namespace dubdesk;

constexpr std::size_t kBlockFrames = 1024;
constexpr int kRuns = 5;

// Noise in syllables of 120 to 300 ms under sin² envelopes, phrases of a few seconds with
// pauses, the phrase level wandering over 16 dB.
std::vector<float> speech_like(unsigned channels, std::uint32_t rate, double seconds) {
  std::mt19937 random(rate + channels);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto frames = static_cast<std::size_t>(seconds * rate);
  std::vector<float> x(frames * channels, 0.0F);
  for (std::size_t t = 0; t < frames;) {
    t += static_cast<std::size_t>(rate * (0.2 + 0.8 * unit(random)));
    const std::size_t phrase_end = std::min(frames, t + static_cast<std::size_t>(rate * (1.5 + 2.5 * unit(random))));
    const double gain = std::pow(10.0, (-24 + 16 * (unit(random) - 0.5)) / 20);
    while (t < phrase_end) {
      const auto syllable = static_cast<std::size_t>(rate * (0.12 + 0.18 * unit(random)));
      for (std::size_t k = 0; k < syllable && t < phrase_end; ++k, ++t) {
        const double envelope = std::pow(std::sin(std::numbers::pi * static_cast<double>(k) / static_cast<double>(syllable)), 2);
        for (unsigned c = 0; c < channels; ++c) {
          x[t * channels + c] = static_cast<float>(gain * envelope * (2 * unit(random) - 1));
        }
      }
      t += static_cast<std::size_t>(rate * 0.04 * unit(random));
    }
  }
  return x;
}

template <class Run>
double best_seconds(Run run) {
  double best = 1e300;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

volatile double sink = 0;  // keeps the answers from being optimised away

double ours(const std::vector<float>& x, unsigned channels, std::uint32_t rate) {
  return best_seconds([&] {
    LoudnessMeter meter(channels, rate);
    const std::span<const float> all(x);
    for (std::size_t at = 0; at < all.size(); at += kBlockFrames * channels) {
      meter.add(all.subspan(at, std::min(kBlockFrames * channels, all.size() - at)));
    }
    sink = meter.momentary().value_or(0) + meter.short_term().value_or(0) +
           meter.integrated().value_or(0) + meter.range() + meter.true_peak();
  });
}

double theirs(const std::vector<float>& x, unsigned channels, std::uint32_t rate) {
  return best_seconds([&] {
    ebur128_state* state = ebur128_init(channels, rate,
                                        EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I |
                                            EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
    if (state == nullptr) std::exit(1);
    const std::size_t frames = x.size() / channels;
    for (std::size_t at = 0; at < frames; at += kBlockFrames) {
      ebur128_add_frames_float(state, x.data() + at * channels, std::min(kBlockFrames, frames - at));
    }
    double m = 0, s = 0, i = 0, lra = 0, peak = 0;
    ebur128_loudness_momentary(state, &m);
    ebur128_loudness_shortterm(state, &s);
    ebur128_loudness_global(state, &i);
    ebur128_loudness_range(state, &lra);
    for (unsigned c = 0; c < channels; ++c) {
      double channel_peak = 0;
      ebur128_true_peak(state, c, &channel_peak);
      peak = std::max(peak, channel_peak);
    }
    sink = m + s + i + lra + peak;
    ebur128_destroy(&state);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
  struct Case {
    unsigned channels;
    std::uint32_t rate;
  };
  double total_ours = 0;
  double total_theirs = 0;
  for (const Case c : {Case{2, 48000}, Case{1, 44100}}) {
    const std::vector<float> x = speech_like(c.channels, c.rate, seconds);
    const double a = ours(x, c.channels, c.rate);
    const double b = theirs(x, c.channels, c.rate);
    std::printf("%u channel(s) at %u Hz, %.0f s: ours %.1f ms, libebur128 %.1f ms, ratio %.3f\n",
                c.channels, c.rate, seconds, a * 1000, b * 1000, a / b);
    total_ours += a;
    total_theirs += b;
  }
  std::printf("ratio: %.3f (goal at most 1.0)\n", total_ours / total_theirs);
  return 0;
}

// The streaming meter against libebur128, the tests' independent meter, on generated
// speech-like signals and sines, fed in uneven blocks.
#include "dsp/loudness_meter.hpp"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace dubdesk {
namespace {

// Input for both meters; the sample of channel c in frame t is at t * channels + c.
struct Signal {
  std::string name;
  unsigned channels;
  std::uint32_t rate;
  std::vector<float> samples;  // interleaved, a whole number of 100 ms blocks
};

// Noise through two drifting formant resonators, in syllables of 120 to 300 ms (sin²
// envelopes, short gaps) and phrases of 1.5 to 4 s after pauses of 0.2 to 1 s, the phrase
// level wandering over 16 dB; the signal ends in speech. The second channel, when there
// is one, carries other noise 4 dB lower.
Signal speech_like(unsigned channels, std::uint32_t rate, double seconds, unsigned seed) {
  // The seed fixes the signal, and every draw below takes the next number, so adding or reordering
  // draws changes all that follows.
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Counts whole 100 ms blocks, each rounded to whole frames: 30 s at 44100 Hz is 300 blocks of
  // 4410 frames.
  const auto frames = static_cast<std::size_t>(std::lround(seconds * 10)) * ((rate + 5) / 10);
  std::vector<float> x(frames * channels, 0.0F);
  struct Resonator {
    double hz = 0, y1 = 0, y2 = 0;
  };
  // One pair per channel. The filter memory lives across syllables and phrases; only the
  // frequencies are drawn anew.
  std::vector<std::array<Resonator, 2>> resonators(channels);
  std::size_t t = 0;
  while (t < frames) {
    t += static_cast<std::size_t>(rate * (0.2 + 0.8 * unit(random)));
    // The pause may already have carried t past the end; phrase_end is then not above t and the
    // loop below is skipped.
    const std::size_t phrase_end = std::min(frames, t + static_cast<std::size_t>(rate * (1.5 + 2.5 * unit(random))));
    // Between -32 and -16 dB, fixed for the whole phrase.
    const double gain = std::pow(10.0, (-24 + 16 * (unit(random) - 0.5)) / 20);
    while (t < phrase_end) {
      const auto syllable = static_cast<std::size_t>(rate * (0.12 + 0.18 * unit(random)));
      for (auto& pair : resonators) {
        pair[0].hz = 300 + 600 * unit(random);
        pair[1].hz = 1000 + 1800 * unit(random);
      }
      for (std::size_t k = 0; k < syllable && t < phrase_end; ++k, ++t) {
        // Zero at the first sample and close to zero at the last, so a syllable starts and stops
        // without a click.
        const double envelope = std::pow(std::sin(std::numbers::pi * static_cast<double>(k) / static_cast<double>(syllable)), 2);
        for (unsigned c = 0; c < channels; ++c) {
          // Drawn once per channel and fed to both of its resonators, which keeps the channels'
          // noise independent.
          const double excitation = 2 * unit(random) - 1;
          double sum = 0;
          for (Resonator& r : resonators[c]) {
            // The pole radius must stay below 1, or the recursion would grow without bound.
            constexpr double kRadius = 0.995;
            const double y = excitation + 2 * kRadius * std::cos(2 * std::numbers::pi * r.hz / rate) * r.y1 -
                             kRadius * kRadius * r.y2;
            r.y2 = r.y1;
            r.y1 = y;
            sum += y;
          }
          const double level = c == 0 ? 0.02 : 0.0126;
          x[t * channels + c] = static_cast<float>(gain * level * envelope * sum);
        }
      }
      // Skipped frames keep the zeros x was filled with, which makes the gap of up to 40 ms.
      t += static_cast<std::size_t>(rate * 0.04 * unit(random));
    }
  }
  return {"speech-like, " + std::to_string(channels) + " channels at " + std::to_string(rate), channels, rate,
          std::move(x)};
}

// A sine of `peak` in every channel, the second channel's a quarter turn later.
Signal sine(unsigned channels, std::uint32_t rate, double seconds, double hz, double peak, double phase = 0) {
  const auto frames = static_cast<std::size_t>(std::lround(seconds * 10)) * ((rate + 5) / 10);
  std::vector<float> x(frames * channels);
  for (std::size_t t = 0; t < frames; ++t) {
    for (unsigned c = 0; c < channels; ++c) {
      const double turn = 2 * std::numbers::pi * hz * static_cast<double>(t) / rate + phase + c * std::numbers::pi / 2;
      x[t * channels + c] = static_cast<float>(peak * std::sin(turn));
    }
  }
  return {"sine of " + std::to_string(hz) + " Hz, " + std::to_string(channels) + " channels at " +
              std::to_string(rate),
          channels, rate, std::move(x)};
}

// The results of either meter in one shape, so they compare field by field. An empty optional
// means that the loudness is undefined, not that it is low.
struct Figures {
  std::optional<double> momentary, short_term, integrated;
  double range = 0;
  double true_peak_db = 0;
};

// libebur128 reports an undefined loudness as minus infinity; the meter under test returns an
// empty optional instead.
std::optional<double> defined(double lufs) {
  return std::isfinite(lufs) ? std::optional(lufs) : std::nullopt;
}

// libebur128's figures at the end. It takes a 3 s window for the range once a second, the
// meter every 100 ms; ten states started 100 ms apart take them all between them.
Figures reference(const Signal& signal, bool with_range = true) {
  using State = std::unique_ptr<ebur128_state, void (*)(ebur128_state*)>;
  const std::size_t hop = (signal.rate + 5) / 10;
  const std::size_t frames = signal.samples.size() / signal.channels;
  std::vector<State> states;
  // Borrowed pointers for the C interface, valid as long as states lives; growth of that vector
  // moves the owners, not the states.
  std::vector<ebur128_state*> raw;
  // State k leaves out the first k * hop frames, so its once-a-second windows fall k * 100 ms
  // later than those of state 0. A short signal gets fewer states.
  for (std::size_t k = 0; k < (with_range ? 10 : 1) && k * hop < frames; ++k) {
    states.emplace_back(ebur128_init(signal.channels, signal.rate,
                                     EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA |
                                         EBUR128_MODE_TRUE_PEAK),
                        [](ebur128_state* s) { ebur128_destroy(&s); });
    ebur128_add_frames_float(states.back().get(), signal.samples.data() + k * hop * signal.channels,
                             frames - k * hop);
    raw.push_back(states.back().get());
  }
  Figures figures;
  double value = 0;
  // Only state 0 has heard the whole signal, so every figure but the range comes from it.
  ebur128_loudness_momentary(raw[0], &value);
  figures.momentary = defined(value);
  ebur128_loudness_shortterm(raw[0], &value);
  figures.short_term = defined(value);
  ebur128_loudness_global(raw[0], &value);
  figures.integrated = defined(value);
  // With a single state this range rests on one window a second and is not comparable with the
  // meter's.
  if (ebur128_loudness_range_multiple(raw.data(), raw.size(), &value) == EBUR128_SUCCESS) figures.range = value;
  // The peak is a linear amplitude, the greatest over the channels, until it is turned into
  // decibels at the end.
  double peak = 0;
  for (unsigned c = 0; c < signal.channels; ++c) {
    ebur128_true_peak(raw[0], c, &value);
    peak = std::max(peak, value);
  }
  figures.true_peak_db = 20 * std::log10(peak);
  return figures;
}

// Ours, fed in blocks of uneven sizes.
Figures measured(const Signal& signal) {
  LoudnessMeter meter(signal.channels, signal.rate);
  // Sizes in frames, used in turn. They run from one frame to many 100 ms blocks, so block ends
  // fall inside calls and one call may complete several.
  constexpr std::size_t kSizes[] = {1, 4093, 7, 480, 65536, 1000, 129, 4410, 3};
  const std::span<const float> all(signal.samples);
  for (std::size_t at = 0, k = 0; at < all.size(); ++k) {
    // Multiplying by the channel count keeps each call to whole frames; the remainder is whole
    // too, because the signal is.
    const std::size_t count = std::min(kSizes[k % std::size(kSizes)] * signal.channels, all.size() - at);
    meter.add(all.subspan(at, count));
    at += count;
  }
  return {meter.momentary(), meter.short_term(), meter.integrated(), meter.range(), 20 * std::log10(meter.true_peak())};
}

// Both meters must agree on whether a figure exists before its value is compared. A failed ASSERT
// leaves only this helper, so the caller still checks the other figures.
void expect_lu_near(const std::optional<double>& ours, const std::optional<double>& theirs, const char* what) {
  ASSERT_EQ(ours.has_value(), theirs.has_value()) << what;
  if (ours) EXPECT_NEAR(*ours, *theirs, 0.1) << what;
}

TEST(LoudnessMeter, AgreesWithLibebur128) {
  std::vector<Signal> signals;
  for (const std::uint32_t rate : {44100U, 48000U}) {
    for (const unsigned channels : {1U, 2U}) {
      // The sum gives each of the four combinations its own seed.
      signals.push_back(speech_like(channels, rate, 30, rate + channels));
      signals.push_back(sine(channels, rate, 5, 997, 0.5));
    }
  }
  // A quarter of the rate, between samples: the samples peak 3 dB under the sine.
  signals.push_back(sine(1, 48000, 4, 12000, 0.8, std::numbers::pi / 4));
  signals.push_back(sine(2, 44100, 4, 7000, 0.9, 0.3));
  for (const Signal& signal : signals) {
    SCOPED_TRACE(signal.name);
    const Figures ours = measured(signal);
    const Figures theirs = reference(signal);
    expect_lu_near(ours.momentary, theirs.momentary, "momentary");
    expect_lu_near(ours.short_term, theirs.short_term, "short-term");
    expect_lu_near(ours.integrated, theirs.integrated, "integrated");
    EXPECT_NEAR(ours.range, theirs.range, 0.1) << "range";
    EXPECT_NEAR(ours.true_peak_db, theirs.true_peak_db, 0.2) << "true peak";
  }
}

TEST(LoudnessMeter, SpeechLikeSignalsHaveARangeAndSinesNone) {
  const Figures speech = measured(speech_like(1, 48000, 30, 7));
  EXPECT_GT(speech.range, 3);
  const Figures steady = measured(sine(1, 48000, 5, 997, 0.5));
  EXPECT_LT(steady.range, 0.1);
}

TEST(LoudnessMeter, WindowsAreUndefinedUntilFilledAndSilenceIsGatedOut) {
  LoudnessMeter meter(1, 48000);
  EXPECT_FALSE(meter.momentary());
  EXPECT_EQ(meter.true_peak(), 0);
  const Signal tone = sine(1, 48000, 3, 997, 0.1);
  // Three blocks are 300 ms, one short of the 400 ms momentary window; the next 4800 samples fill
  // it.
  meter.add(std::span<const float>(tone.samples).first(4800 * 3));
  EXPECT_FALSE(meter.momentary());
  EXPECT_FALSE(meter.integrated());
  meter.add(std::span<const float>(tone.samples).subspan(4800 * 3, 4800));
  ASSERT_TRUE(meter.momentary());
  // A peak of 0.1 has a mean square of 0.005, or -23 dB; near 1 kHz the weighting filter's gain
  // cancels the constant offset in the loudness formula.
  EXPECT_NEAR(*meter.momentary(), -23, 0.1);
  ASSERT_TRUE(meter.integrated());
  EXPECT_FALSE(meter.short_term());
  EXPECT_EQ(meter.range(), 0);

  LoudnessMeter silent(2, 44100);
  // Four seconds of stereo fill the 3 s window, so the short-term figure exists though it is very
  // low. The integrated one stays undefined because no block passes the gate.
  silent.add(std::vector<float>(44100 * 2 * 4, 0.0F));
  ASSERT_TRUE(silent.short_term());
  EXPECT_LT(*silent.short_term(), -150);
  EXPECT_FALSE(silent.integrated());
  EXPECT_EQ(silent.range(), 0);
  EXPECT_EQ(silent.true_peak(), 0);
}

TEST(LoudnessMeter, SamplesThatAreNotNumbersCountAsSilence) {
  Signal tone = sine(2, 48000, 1, 440, 0.5);
  std::vector<float> zeroed = tone.samples;
  // The indices count interleaved samples: frames 500 to 549, with infinity on the left and NaN on
  // the right. One such value let into a recursive filter would spoil everything after it, hence
  // the exact comparison with a zeroed copy.
  for (std::size_t i = 1000; i < 1100; ++i) {
    tone.samples[i] = i % 2 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    zeroed[i] = 0;
  }
  LoudnessMeter with_nonsense(2, 48000);
  with_nonsense.add(tone.samples);
  LoudnessMeter with_zeros(2, 48000);
  with_zeros.add(zeroed);
  ASSERT_TRUE(with_nonsense.integrated());
  EXPECT_EQ(*with_nonsense.integrated(), *with_zeros.integrated());
  EXPECT_EQ(with_nonsense.true_peak(), with_zeros.true_peak());
}

// Six channels: L, R, C, LFE, Ls, Rs as libebur128 maps them by default.
TEST(LoudnessMeter, FiveOneWeighsTheSurroundsAndLeavesTheLfeOut) {
  const Signal mono = speech_like(1, 48000, 10, 3);
  // For channel 3, the LFE, both meters must leave the integrated loudness undefined, yet its true
  // peak is still compared.
  for (const unsigned channel : {0U, 2U, 3U, 4U}) {
    Signal six{"channel " + std::to_string(channel) + " of six", 6, 48000,
               std::vector<float>(mono.samples.size() * 6, 0.0F)};
    for (std::size_t t = 0; t < mono.samples.size(); ++t) six.samples[t * 6 + channel] = mono.samples[t];
    SCOPED_TRACE(six.name);
    const Figures ours = measured(six);
    // The range is not compared here, so one state is enough.
    const Figures theirs = reference(six, false);
    expect_lu_near(ours.integrated, theirs.integrated, "integrated");
    EXPECT_NEAR(ours.true_peak_db, theirs.true_peak_db, 0.2);
  }
}

}  // namespace
}  // namespace dubdesk

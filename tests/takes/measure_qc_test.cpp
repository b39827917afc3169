// The quality figures of small synthetic takes at 48000 Hz.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "takes/measure_qc.hpp"

namespace dubdesk {
namespace {

constexpr std::uint32_t kRate = 48000;
constexpr float kAt = 0.988553F;                                       // clips
const float kBelow = std::nextafter(kAt, 0.0F);                        // does not

std::vector<float> silence(double seconds) {
  return std::vector<float>(static_cast<std::size_t>(seconds * kRate), 0.0F);
}

void put_run(std::vector<float>& x, double at, int length, float value) {
  const auto start = static_cast<std::size_t>(at * kRate);
  for (int i = 0; i < length; ++i) x[start + i] = (i % 2 == 0) ? value : -value;
}

// A square wave of the amplitude over [from, to) seconds: its level is 20·log10(amplitude).
void put_square(std::vector<float>& x, double from, double to, float amplitude) {
  for (auto i = static_cast<std::size_t>(from * kRate); i < static_cast<std::size_t>(to * kRate);
       ++i) {
    x[i] = (i % 2 == 0) ? amplitude : -amplitude;
  }
}

// A voice-like 1 kHz tone with low thumps (50 Hz, at full swing from their first sample)
// of the given lengths starting at `at`.
std::vector<float> speech_with_thumps(const std::vector<std::pair<double, double>>& thumps) {
  std::vector<float> x = silence(1.0);
  for (std::size_t i = 0; i < x.size(); ++i) {
    x[i] = static_cast<float>(0.1 * std::sin(2 * std::numbers::pi * 1000 * i / kRate));
  }
  for (const auto& [at, length] : thumps) {
    const auto start = static_cast<std::size_t>(at * kRate);
    const auto count = static_cast<std::size_t>(length * kRate);
    for (std::size_t i = 0; i < count; ++i) {
      x[start + i] += static_cast<float>(0.5 * std::cos(2 * std::numbers::pi * 50 * i / kRate));
    }
  }
  return x;
}

TEST(MeasureQc, SilenceAndShortTakesHaveNoFigures) {
  for (const double seconds : {0.0, 0.04, 1.0}) {
    const Qc qc = measure_qc(silence(seconds), kRate);
    EXPECT_EQ(qc, (Qc{3, 0, {}, std::nullopt, std::nullopt, {}})) << seconds;
  }
  // Rate 0 counts as 1: one-sample blocks and windows.
  EXPECT_EQ(measure_qc(std::vector<float>(30, 0.5F), 0).floor, std::optional(-200.0));
}

TEST(MeasureQc, ClipRunsAtTheThreshold) {
  struct Case {
    int length;
    float value;
    std::uint32_t clipped;
    std::vector<double> clips;
  };
  const std::vector<Case> cases = {
      {2, kAt, 0, {}},   {3, kAt, 3, {0.1}},  {5, kAt, 5, {0.1}},
      {2, kBelow, 0, {}}, {3, kBelow, 0, {}}, {5, kBelow, 0, {}},
      {3, std::numeric_limits<float>::infinity(), 3, {0.1}},
      {3, std::numeric_limits<float>::quiet_NaN(), 0, {}},
  };
  for (const auto& c : cases) {
    std::vector<float> x = silence(0.5);
    put_run(x, 0.1, c.length, c.value);
    const Qc qc = measure_qc(x, kRate);
    EXPECT_EQ(qc.clipped, c.clipped) << c.length << " of " << c.value;
    EXPECT_EQ(qc.clips, c.clips) << c.length << " of " << c.value;
  }
}

TEST(MeasureQc, ClipEventsAreThinnedAndCapped) {
  std::vector<float> chain = silence(1.0);
  for (int i = 0; i < 20; ++i) put_run(chain, 0.01 + 0.04 * i, 3, 1.0F);
  const Qc chained = measure_qc(chain, kRate);
  EXPECT_EQ(chained.clipped, 60U);
  EXPECT_EQ(chained.clips, std::vector<double>({0.01}));

  std::vector<float> spaced = silence(3.0);
  for (int i = 0; i < 40; ++i) put_run(spaced, 0.01 + 0.06 * i, 3, 1.0F);
  const Qc apart = measure_qc(spaced, kRate);
  EXPECT_EQ(apart.clipped, 120U);
  ASSERT_EQ(apart.clips.size(), 32U);
  EXPECT_EQ(apart.clips[1], 0.07);
  EXPECT_EQ(apart.clips[31], 1.87);
}

TEST(MeasureQc, FloorAndSignalToNoise) {
  std::vector<float> one_block = silence(1.0);
  put_square(one_block, 0.1, 0.15, 0.01F);
  const Qc single = measure_qc(one_block, kRate);
  EXPECT_EQ(single.floor, std::optional(-40.0));
  EXPECT_EQ(single.snr, std::nullopt);

  std::vector<float> room = silence(0.5);
  put_square(room, 0.0, 0.45, 0.001F);
  put_square(room, 0.45, 0.5, 0.1F);
  const Qc voiced = measure_qc(room, kRate);
  EXPECT_EQ(voiced.floor, std::optional(-60.0));
  EXPECT_EQ(voiced.snr, std::optional(40.0));
}

TEST(MeasureQc, PlosiveBursts) {
  EXPECT_EQ(measure_qc(speech_with_thumps({}), kRate).plosives, std::vector<double>());
  // The band filters' delay leaves a thump's first window below its own full level - 6 dB,
  // so the pop is found in the window after the one it starts in.
  EXPECT_EQ(measure_qc(speech_with_thumps({{0.5, 0.04}}), kRate).plosives,
            std::vector<double>({0.51}));
  EXPECT_EQ(measure_qc(speech_with_thumps({{0.3, 0.04}, {0.7, 0.02}}), kRate).plosives,
            std::vector<double>({0.31, 0.71}));
  // Too long to be a pop, and two pops closer than 0.15 s make one event.
  EXPECT_EQ(measure_qc(speech_with_thumps({{0.5, 0.2}}), kRate).plosives, std::vector<double>());
  EXPECT_EQ(measure_qc(speech_with_thumps({{0.3, 0.02}, {0.4, 0.02}}), kRate).plosives,
            std::vector<double>({0.31}));
}

TEST(MeasureQc, NonFiniteSamplesStillGiveARecord) {
  const std::vector<float> nan(48000, std::numeric_limits<float>::quiet_NaN());
  const Qc all_nan = measure_qc(nan, kRate);
  EXPECT_EQ(all_nan.v, 3U);
  EXPECT_EQ(all_nan.clipped, 0U);
  EXPECT_EQ(all_nan.floor, std::nullopt);
  EXPECT_TRUE(all_nan.plosives.empty());

  std::vector<float> mixed = speech_with_thumps({{0.5, 0.04}});
  mixed[100] = std::numeric_limits<float>::quiet_NaN();
  mixed[200] = -std::numeric_limits<float>::infinity();
  const Qc damaged = measure_qc(mixed, kRate);
  EXPECT_EQ(damaged.v, 3U);
  EXPECT_TRUE(damaged.plosives.empty());
}

}  // namespace
}  // namespace dubdesk

#include "dsp/speech_band.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace dubdesk {
namespace {

// The taps written the textbook way, independently of the table's constants: ideal
// low-passes at 4000 and 300 Hz of a 48 kHz signal under a Blackman window.
double textbook_tap(int n) {
  const double pi = std::acos(-1.0);
  const int g = n - 600;
  const double lowpass_4000 = g == 0 ? 2 * 4000.0 / 48000 : std::sin(2 * pi * 4000 / 48000 * g) / (pi * g);
  const double lowpass_300 = g == 0 ? 2 * 300.0 / 48000 : std::sin(2 * pi * 300 / 48000 * g) / (pi * g);
  const double window = 0.42 - 0.5 * std::cos(2 * pi * n / 1200) + 0.08 * std::cos(4 * pi * n / 1200);
  return (lowpass_4000 - lowpass_300) * window;
}

TEST(SpeechBand, TapsAreTheWindowedBandPass) {
  const auto& taps = speech_band_taps();
  ASSERT_EQ(&taps, &speech_band_taps());  // one table for the process
  double largest = 0;
  for (int n = 0; n < 1201; ++n) {
    const double expected = textbook_tap(n);
    // Stored as floats: within the rounding of a float of the largest tap's size.
    EXPECT_NEAR(taps[n], expected, 1e-8) << n;
    largest = std::max(largest, std::abs(expected));
  }
  EXPECT_FLOAT_EQ(taps[600], static_cast<float>(1.0 / 6 - 1.0 / 80));
  EXPECT_NEAR(taps[0], 0.0f, 1e-12);  // the window is 0 at both ends
  EXPECT_NEAR(taps[1200], 0.0f, 1e-12);
  EXPECT_GT(largest, 0.15);
}

// The prescribed order, one multiply and one add at a time.
float scalar_sum(const float* taps, const float* x) {
  float partial[8];
  for (int k = 0; k < 8; ++k) {
    partial[k] = -0.0f;
    for (int t = k; t < 1200; t += 8) {
      const float product = taps[t] * x[t];
      partial[k] = partial[k] + product;
    }
  }
  float total = -0.0f;
  for (int k = 0; k < 8; ++k) total = total + partial[k];
  const float last = taps[1200] * x[1200];
  return total + last;
}

TEST(SpeechBand, TheVectorSumHasTheBitsOfThePrescribedOrder) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
  std::uniform_int_distribution<int> exponent(-140, 20);
  const auto& taps = speech_band_taps();
  std::vector<float> signal(1201 + 16);
  for (int trial = 0; trial < 200; ++trial) {
    // Widely spread magnitudes (subnormals included) make any other order round differently.
    for (float& s : signal) s = std::ldexp(sample(random), exponent(random));
    const std::size_t shift = static_cast<std::size_t>(trial % 16);  // unaligned starts too
    const float vector = speech_band_sum(taps.data(), signal.data() + shift);
    const float scalar = scalar_sum(taps.data(), signal.data() + shift);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(vector), std::bit_cast<std::uint32_t>(scalar)) << trial;
  }
  // All zeros of either sign: the sum of -0.0 terms stays -0.0.
  std::vector<float> negative_zeros(1201, -0.0f);
  std::vector<float> positive_taps(1201, 1.0f);
  EXPECT_TRUE(std::signbit(speech_band_sum(positive_taps.data(), negative_zeros.data())));
}

}  // namespace
}  // namespace dubdesk

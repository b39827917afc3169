/*
 * Turns corner frequencies and a sample rate into second-order sections. The denominators are
 * divided by a0, since Biquad::step takes the leading one as 1. Both Butterworth passes share
 * their poles and differ only in the numerator.
 */
#include "dsp/biquad.hpp"

#include <cmath>
#include <numbers>

namespace dubdesk {

namespace {

// Expects hz between 0 and rate / 2. At rate / 4 the low pass gets b = 0.293, 0.586, 0.293 and a =
// 0, 0.172; both sides sum to 1.172, a gain of 1 at 0 Hz.
BiquadCoefficients butterworth(double hz, double rate, bool high) {
  const double w0 = hz * 2 * std::numbers::pi / rate;
  const double alpha = std::sin(w0) / std::numbers::sqrt2;
  const double a0 = 1 + alpha;
  const double cosine = std::cos(w0);
  BiquadCoefficients c;
  c.a1 = -2 * cosine / a0;
  c.a2 = (1 - alpha) / a0;
  if (high) {
    c.b0 = c.b2 = (1 + cosine) / 2 / a0;
    c.b1 = -(1 + cosine) / a0;
  } else {
    c.b0 = c.b2 = (1 - cosine) / 2 / a0;
    c.b1 = (1 - cosine) / a0;
  }
  return c;
}

}  // namespace

BiquadCoefficients butterworth_high_pass(double hz, double rate) {
  return butterworth(hz, rate, true);
}

BiquadCoefficients butterworth_low_pass(double hz, double rate) {
  return butterworth(hz, rate, false);
}

std::array<BiquadCoefficients, 2> k_weighting(double rate) {
  std::array<BiquadCoefficients, 2> stages;
  {
    constexpr double kShelfHz = 1681.974450955533;
    constexpr double kShelfGainDb = 3.999843853973347;
    constexpr double kShelfQ = 0.7071752369554196;
    // The tangent prewarps the frequency, so the corner stays in place at any rate.
    const double k = std::tan(std::numbers::pi * kShelfHz / rate);
    const double vh = std::pow(10.0, kShelfGainDb / 20);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1 + k / kShelfQ + k * k;
    stages[0] = {(vh + vb * k / kShelfQ + k * k) / a0, 2 * (k * k - vh) / a0,
                 (vh - vb * k / kShelfQ + k * k) / a0, 2 * (k * k - 1) / a0,
                 (1 - k / kShelfQ + k * k) / a0};
  }
  {
    constexpr double kPassHz = 38.13547087602444;
    constexpr double kPassQ = 0.5003270373238773;
    const double k = std::tan(std::numbers::pi * kPassHz / rate);
    const double a0 = 1 + k / kPassQ + k * k;
    // The numerator is not divided by a0, which leaves a gain of about 1.005 at 48 kHz.
    stages[1] = {1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / kPassQ + k * k) / a0};
  }
  return stages;
}

}  // namespace dubdesk

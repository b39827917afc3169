#pragma once
// Second-order IIR sections in direct form I with a0 = 1, and their designs.
#include <array>

namespace dubdesk {

struct BiquadCoefficients {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  bool operator==(const BiquadCoefficients&) const = default;
};

// Butterworth (Q = 1/√2) passes at `hz` by the bilinear transform without prewarping the
// bandwidth, for a sample rate `rate`.
BiquadCoefficients butterworth_high_pass(double hz, double rate);
BiquadCoefficients butterworth_low_pass(double hz, double rate);

// The two stages of the K-weighting of loudness measurement (a high shelf of about +4 dB
// above 1.5 kHz, then a high pass at about 38 Hz), designed for any rate.
std::array<BiquadCoefficients, 2> k_weighting(double rate);

// One section with its memories. The feedback term of the last output is added last, so
// that a run of samples waits on one multiply and one add per sample.
class Biquad {
 public:
  explicit Biquad(const BiquadCoefficients& c) : c_(c) {}

  double step(double x) {
    const double y = c_.b0 * x + c_.b1 * x1_ + c_.b2 * x2_ - c_.a2 * y2_ - c_.a1 * y1_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  BiquadCoefficients c_;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

}  // namespace dubdesk

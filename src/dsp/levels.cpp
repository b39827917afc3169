/*
 * Converts between linear values and dB, and measures the mean squares those levels rest on.
 */
#include "dsp/levels.hpp"

#include <cmath>

namespace dubdesk {

double db_factor(double db) { return std::exp2(db * 3.321928094887362 / 20); }

namespace {

template <class Sample>
double mean_square_of(std::span<const Sample> samples) {
  if (samples.empty()) return 0.0;
  double sum = 0.0;
  for (const Sample sample : samples) sum += static_cast<double>(sample) * sample;
  return sum / static_cast<double>(samples.size());
}

}  // namespace

double power_db(double mean_square) {
  // Written as "greater than" so that NaN, which fails every comparison, falls to the floor.
  return mean_square > kLevelEpsilon ? 10 * std::log10(mean_square) : kSilenceDb;
}

double amplitude_db(double amplitude) {
  const double magnitude = std::fabs(amplitude);
  // Squared for the test because the floor is a mean square; it lies at an amplitude of 1e-10.
  return magnitude * magnitude > kLevelEpsilon ? 20 * std::log10(magnitude) : kSilenceDb;
}

double mean_square(std::span<const float> samples) { return mean_square_of(samples); }

double mean_square(std::span<const double> samples) { return mean_square_of(samples); }

std::vector<double> block_levels_db(std::span<const float> samples, std::size_t block,
                                    std::size_t hop) {
  std::vector<double> levels;
  if (block == 0 || hop == 0) return levels;
  // Ten samples with block 4 and hop 3 give blocks at 0, 3 and 6.
  for (std::size_t start = 0; start + block <= samples.size(); start += hop) {
    levels.push_back(power_db(mean_square(samples.subspan(start, block))));
  }
  return levels;
}

}  // namespace dubdesk

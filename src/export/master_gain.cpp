/*
 * Finds the gain that brings a limited mix to its profile's level by running the limiter and
 * correcting from the level it reports. fit_master_gain starts from the mix's own level and
 * refine_master_gain from a given gain; both bind the work to a LimiterPass and rely on
 * refine_gain for the search.
 */
#include "export/master_gain.hpp"

#include <algorithm>
#include <cmath>

#include "export/loudness_measure.hpp"
#include "export/profile_loudness.hpp"

namespace dubdesk {
namespace {

constexpr double kGainLimit = 30.0;
constexpr double kTolerance = 0.1;
constexpr int kCorrections = 8;

double held(double gain) { return std::clamp(gain, -kGainLimit, kGainLimit); }

LimiterPass limiter_pass(const MasterWork& work, double ceiling_db) {
  return [&work, ceiling_db](double gain) { return limit_true_peak(work, gain, ceiling_db); };
}

}  // namespace

Result<double> refine_gain(double target, double start, const LimiterPass& pass) {
  double gain = start;
  double previous_gain = 0;
  double previous_level = 0;
  for (int corrections = 0;; ++corrections) {
    const auto level = pass(gain);
    if (!level) return Unexpected(level.error());
    // The gain returned is that of the latest pass, even when 8 corrections have not reached the
    // target or the pass has no level.
    if (corrections == kCorrections || !*level || std::abs(**level - target) < kTolerance) {
      return gain;
    }
    double divisor = 1;
    if (corrections > 0) {
      // A limiter can swallow part of a raise: if going from 6 to 7 dB lifts the level from -21 to
      // -20.5, the slope is 0.5, and a target of -20 asks for 0.5 / 0.5 = 1 dB more. A gain stuck
      // at the limit gives no usable slope, and the divisor stays 1.
      const double slope = (**level - previous_level) / (gain - previous_gain);
      if (slope >= 0.2 && slope <= 1.5) divisor = slope;
    }
    previous_gain = gain;
    previous_level = **level;
    gain = held(gain + (target - **level) / divisor);
  }
}

Result<double> fit_gain(const DeliveryProfile& profile, std::optional<double> mix_level,
                        const LimiterPass& pass) {
  if (profile.measure == MeasureKind::None) {
    const auto level = pass(0.0);
    if (!level) return Unexpected(level.error());
    return 0.0;
  }
  // A mix at -26 with a target of -20 starts at 6 dB.
  const double start = mix_level ? held(profile.target - *mix_level) : 0.0;
  return refine_gain(profile.target, start, pass);
}

Result<double> fit_master_gain(const MasterWork& work, const AudioFigures& mix, double ceiling_db) {
  return fit_gain(work.profile, profile_level(work.profile.measure, mix), limiter_pass(work, ceiling_db));
}

Result<double> refine_master_gain(const MasterWork& work, double start, double ceiling_db) {
  return refine_gain(work.profile.target, start, limiter_pass(work, ceiling_db));
}

}  // namespace dubdesk

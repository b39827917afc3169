#pragma once
// Levels in dB of mean squares and amplitudes. One floor serves them all: a mean square
// under kLevelEpsilon (silence, or no samples at all) reads as kSilenceDb, never as -inf
// or NaN, and a level above the floor is exact, with nothing added before the logarithm.
#include <cstddef>
#include <span>
#include <vector>

namespace dubdesk {

inline constexpr double kLevelEpsilon = 1e-20;  // a mean square
inline constexpr double kSilenceDb = -200.0;    // 10·log10(kLevelEpsilon)

// 10·log10 of the mean square, at least kSilenceDb; NaN counts as silence.
double power_db(double mean_square);

// 20·log10 of the amplitude's magnitude, at least kSilenceDb; NaN counts as silence.
double amplitude_db(double amplitude);

// The linear factor of a level: 10^(db / 20), taken as exp2(db × log2(10) / 20) so that
// every part of the mix rounds it the same way.
double db_factor(double db);

// The mean of the squared samples; 0 for none.
double mean_square(std::span<const float> samples);
double mean_square(std::span<const double> samples);

// power_db of each whole block of `block` samples starting every `hop` samples (both at
// least 1); a tail shorter than a block has no level.
std::vector<double> block_levels_db(std::span<const float> samples, std::size_t block,
                                    std::size_t hop);

}  // namespace dubdesk

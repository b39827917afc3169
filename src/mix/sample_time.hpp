#pragma once
// Times on the 48 kHz timeline from numbers that documents or other programs wrote: every
// conversion rounds half away from zero and saturates, so that no later sum of positions
// can overflow by surprise.
#include <cstdint>

namespace dubdesk {

inline constexpr double kTimelineRate = 48000;
// Four hours: a cue or span beyond it in either direction is no usable part of a film.
inline constexpr std::int64_t kFilmLimit = 691'200'000;

// The value rounded half away from zero, NaN as 0, held within the signed 64-bit range.
std::int64_t saturating_samples(double value);

// Milliseconds as samples at 48 kHz, through saturating_samples.
std::int64_t ms_to_samples(double ms);

// a + b held within the signed 64-bit range.
std::int64_t saturating_add(std::int64_t a, std::int64_t b);

}  // namespace dubdesk

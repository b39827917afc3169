#include "dsp/envelope.hpp"

#include <algorithm>

namespace dubdesk {

namespace {

// The value at a position given the first knot after it.
double value_before(std::span<const EnvelopeKnot> knots, std::size_t after,
                    std::int64_t position) {
  if (knots.empty()) return 0.0;
  if (after == 0) return knots.front().value;
  if (after == knots.size()) return knots.back().value;
  const EnvelopeKnot& k0 = knots[after - 1];
  const EnvelopeKnot& k1 = knots[after];
  // k0 lies at or before the position and k1 strictly after it, so both differences are
  // non-negative and the divisor at least 1; unsigned arithmetic keeps them exact even for
  // knots at opposite ends of the 64-bit range.
  const auto offset = static_cast<std::uint64_t>(position) - static_cast<std::uint64_t>(k0.position);
  const auto width = static_cast<std::uint64_t>(k1.position) - static_cast<std::uint64_t>(k0.position);
  return k0.value +
         (k1.value - k0.value) * static_cast<double>(offset) / static_cast<double>(width);
}

}  // namespace

double envelope_value_at(std::span<const EnvelopeKnot> knots, std::int64_t position) {
  const auto after = std::upper_bound(
      knots.begin(), knots.end(), position,
      [](std::int64_t at, const EnvelopeKnot& knot) { return at < knot.position; });
  return value_before(knots, static_cast<std::size_t>(after - knots.begin()), position);
}

double EnvelopeCursor::value_at(std::int64_t position) {
  while (after_ < knots_.size() && knots_[after_].position <= position) ++after_;
  return value_before(knots_, after_, position);
}

}  // namespace dubdesk

/*
 * Builds the knots of a ducking curve in three steps: voice spans are sorted and joined, candidate
 * positions are collected around each joined span, and the gain there is the deepest that the span
 * or its direct neighbours ask for. A final sort removes repeated positions. The merge must come
 * first, since the later steps rely on spans that are in order and do not touch.
 */
#include "mix/duck_envelope.hpp"

#include <algorithm>

#include "mix/sample_time.hpp"

namespace dubdesk {

namespace {

using Wide = __int128;

// The gain of one merged span's ramps at x.
double span_gain(const Span& span, std::int64_t x, double depth, std::int64_t attack,
                 std::int64_t release) {
  const auto [s, e] = span;
  if (x < s) {
    // The wider integer keeps s - attack from overflowing near the 64-bit limits. With s = 1000,
    // attack = 100 and x = 950, the ramp starts at 900 and the gain is -depth * 50 / 100, half the
    // depth. Since from < x < s holds here, attack is above zero and can be divided by.
    const Wide from = Wide(s) - attack;
    if (from < x) return -depth * static_cast<double>(Wide(x) - from) / static_cast<double>(attack);
    return 0;
  }
  if (x <= e) return -depth;
  // Reached only for x > e, so a true condition also means release is above zero.
  if (Wide(x) < Wide(e) + release) {
    return -depth * (1 - static_cast<double>(Wide(x) - e) / static_cast<double>(release));
  }
  return 0;
}

}  // namespace

std::vector<Knot> duck_envelope(std::vector<Span> spans, double depth, std::int64_t attack,
                                std::int64_t hold, std::int64_t release) {
  // Sorting by start lets the merge compare a span with the last merged one alone.
  std::sort(spans.begin(), spans.end());
  std::vector<Span> merged;
  for (const auto& [s, e] : spans) {
    // The hold is added before merging, so a pause no longer than the hold disappears: 0..100 and
    // 120..200 with a hold of 20 become 0..220.
    const std::int64_t end = saturating_add(e, hold);
    if (!merged.empty() && merged.back().second >= s) {
      // The earlier span may reach further than this one, so the larger end has to win.
      merged.back().second = std::max(merged.back().second, end);
    } else {
      merged.emplace_back(s, end);
    }
  }
  // A ramp of zero length still gets a knot one sample away from the span. Without it the curve
  // would slope from the previous distant knot instead of stepping.
  const std::int64_t a = std::max<std::int64_t>(attack, 1);
  const std::int64_t r = std::max<std::int64_t>(release, 1);
  std::vector<Knot> knots;
  for (std::size_t i = 0; i < merged.size(); ++i) {
    const auto [s, e] = merged[i];
    std::vector<std::int64_t> at = {saturating_add(s, -a), s, e, saturating_add(e, r)};
    if (i + 1 < merged.size()) {
      const std::int64_t s2 = merged[i + 1].first;
      // True when the next fall begins before this rise has finished. With both ramps zero it
      // cannot hold, as merged spans have a gap between them, so the sum divided by below is not
      // zero.
      if (Wide(s2) - attack < Wide(e) + release) {
        // The point where both ramps have the same gain. With e = 1000, s2 = 1300, attack = 200
        // and release = 400 it is (200000 + 520000) / 600 = 1200, where the rise and the fall both
        // stand at half the depth.
        const double meet = (static_cast<double>(e) * static_cast<double>(attack) +
                             static_cast<double>(s2) * static_cast<double>(release)) /
                            (static_cast<double>(attack) + static_cast<double>(release));
        at.push_back(saturating_samples(meet));
      }
    }
    for (const std::int64_t x : at) {
      // A ramp knot may lie inside a neighbour's ramp or span, so the lowest gain of the three is
      // taken.
      double gain = std::min(0.0, span_gain(merged[i], x, depth, attack, release));
      if (i > 0) gain = std::min(gain, span_gain(merged[i - 1], x, depth, attack, release));
      if (i + 1 < merged.size()) {
        gain = std::min(gain, span_gain(merged[i + 1], x, depth, attack, release));
      }
      knots.emplace_back(x, gain);
    }
  }
  std::sort(knots.begin(), knots.end());
  // Sorted by position then gain, the first of each run of equal positions is the deepest.
  knots.erase(std::unique(knots.begin(), knots.end(),
                          [](const Knot& x, const Knot& y) { return x.first == y.first; }),
              knots.end());
  return knots;
}

}  // namespace dubdesk

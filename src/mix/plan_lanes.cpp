/*
 * Cuts gain lanes to a window and adds them up. Both work on knots and ask envelope_value_at for
 * the values between them, so the results agree with how lanes are read at those positions.
 */
#include "mix/plan_lanes.hpp"

#include <algorithm>

#include "dsp/envelope.hpp"
#include "mix/sample_time.hpp"

namespace dubdesk {

std::vector<EnvelopeKnot> envelope_lane(const std::vector<Knot>& knots) {
  std::vector<EnvelopeKnot> lane;
  lane.reserve(knots.size());
  for (const auto& [at, value] : knots) lane.push_back({at, value});
  return lane;
}

std::vector<Knot> envelope_window(const std::vector<Knot>& knots, std::int64_t w,
                                  std::int64_t n) {
  if (knots.empty() || n <= 0) return {};
  // Saturates, so a window far out on the timeline cannot wrap to a negative end.
  const std::int64_t last = saturating_add(w, n - 1);
  const std::vector<EnvelopeKnot> lane = envelope_lane(knots);
  std::vector<Knot> window = {{0, envelope_value_at(lane, w)}};
  for (const auto& [p, gain] : knots) {
    // Strict on both sides, since the edges get knots of their own. For `w` 100 and `n` 50, knots
    // at 100, 120 and 149 give positions 0, 20 and 49.
    if (p > w && p < last) window.emplace_back(p - w, gain);
  }
  // In a window of one sample the first knot is also the last.
  if (n > 1) window.emplace_back(n - 1, envelope_value_at(lane, last));
  return window;
}

std::vector<Knot> add_envelopes(const std::vector<Knot>& a, const std::vector<Knot>& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  std::vector<std::int64_t> positions;
  positions.reserve(a.size() + b.size());
  for (const auto& knot : a) positions.push_back(knot.first);
  for (const auto& knot : b) positions.push_back(knot.first);
  std::sort(positions.begin(), positions.end());
  // A position found in both lanes must yield one knot, not two.
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  const std::vector<EnvelopeKnot> first = envelope_lane(a);
  const std::vector<EnvelopeKnot> second = envelope_lane(b);
  std::vector<Knot> sum;
  sum.reserve(positions.size());
  for (const std::int64_t p : positions) {
    sum.emplace_back(p, envelope_value_at(first, p) + envelope_value_at(second, p));
  }
  return sum;
}

}  // namespace dubdesk

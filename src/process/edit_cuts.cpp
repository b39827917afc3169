/*
 * Works out which sample ranges survive a set of cuts and joins them into one signal. kept_ranges
 * gives the sorted, separate ranges that join_kept_ranges needs, and join_overlap limits how far
 * each join reaches, so that it reads no further than the gap between its two stretches.
 */
#include "process/edit_cuts.hpp"

#include <algorithm>

#include "dsp/fades.hpp"

namespace dubdesk {

std::vector<SampleRange> kept_ranges(std::vector<SampleRange> cuts, std::size_t n) {
  std::sort(cuts.begin(), cuts.end());
  std::vector<SampleRange> kept;
  std::size_t position = 0;
  for (const auto& [first, end] : cuts) {
    if (first > position) kept.emplace_back(position, first);
    // The maximum keeps a cut nested in an earlier one from moving the position back: after [10,
    // 40) and [15, 20) it is still 40.
    position = std::max(position, end);
  }
  if (position < n) kept.emplace_back(position, n);
  return kept;
}

std::size_t join_overlap(SampleRange before, SampleRange after, std::size_t ramp) {
  return std::min({after.first - before.second, ramp, (before.second - before.first) / 2,
                   (after.second - after.first) / 2});
}

std::vector<float> join_kept_ranges(std::span<const float> x,
                                    const std::vector<SampleRange>& kept, std::size_t ramp) {
  std::size_t total = 0;
  for (const auto& [first, end] : kept) total += end - first;
  std::vector<float> out;
  out.reserve(total);
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const auto [first, end] = kept[k];
    if (k == 0) {
      out.insert(out.end(), x.begin() + first, x.begin() + end);
      continue;
    }
    const SampleRange previous = kept[k - 1];
    const std::size_t overlap = join_overlap(previous, kept[k], ramp);
    // Each join drops the last overlap samples, writes 2 * overlap faded ones and then skips
    // overlap samples of the new stretch, so the total stays unchanged. The half-stretch limit
    // keeps the fades at a stretch's two ends apart.
    out.resize(out.size() - overlap);
    for (std::size_t j = 0; j < 2 * overlap; ++j) {
      const FadeGains gains = equal_power_fade(j, 2 * overlap);
      const auto fade_out = static_cast<float>(gains.out);
      const auto fade_in = static_cast<float>(gains.in);
      out.push_back(fade_out * x[previous.second - overlap + j] +
                    fade_in * x[first - overlap + j]);
    }
    out.insert(out.end(), x.begin() + first + overlap, x.begin() + end);
  }
  return out;
}

}  // namespace dubdesk

/*
 * Answers which speaker turns may touch a span by binary search instead of a scan. The constructor
 * sorts the turns and fills two arrays parallel to them, and the queries rely on that order.
 */
#include "auto/lines/segment_index.hpp"

#include <algorithm>
#include <compare>

namespace dubdesk {

SegmentIndex::SegmentIndex(std::vector<DiarizeSegment> segments) : sorted_(std::move(segments)) {
  std::stable_sort(sorted_.begin(), sorted_.end(), [](const DiarizeSegment& x, const DiarizeSegment& y) {
    return std::strong_order(x.start, y.start) < 0;
  });
  max_end_.reserve(sorted_.size());
  holder_.reserve(sorted_.size());
  for (std::size_t i = 0; i < sorted_.size(); ++i) {
    // With >= the later of two equal ends becomes the holder.
    if (i == 0 || sorted_[i].end >= max_end_.back()) {
      max_end_.push_back(sorted_[i].end);
      holder_.push_back(i);
    } else {
      max_end_.push_back(max_end_.back());
      holder_.push_back(holder_.back());
    }
  }
}

std::size_t SegmentIndex::starting_before(double b) const {
  const auto it = std::partition_point(sorted_.begin(), sorted_.end(),
                                       [b](const DiarizeSegment& s) { return s.start < b; });
  return static_cast<std::size_t>(it - sorted_.begin());
}

std::pair<std::size_t, std::size_t> SegmentIndex::segment_bounds(double a, double b) const {
  const std::size_t c = starting_before(b);
  // The running maximum never falls, so it can be searched although the ends themselves are
  // unordered. Turns 0-5, 1-2 and 6-7 give 5, 5, 7.
  const auto it = std::partition_point(max_end_.begin(), max_end_.end(), [a](double end) { return end <= a; });
  const std::size_t d = static_cast<std::size_t>(it - max_end_.begin());
  // The min keeps the range from running backwards when a lies past b.
  return {std::min(c, d), c};
}

std::span<const DiarizeSegment> SegmentIndex::segment_candidates(double a, double b) const {
  const auto [from, to] = segment_bounds(a, b);
  return std::span(sorted_).subspan(from, to - from);
}

}  // namespace dubdesk

#pragma once
// The speaker turns sorted by start, with the running maximum of their ends, for finding
// the turns that may overlap a span of time.
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "auto/diarize/diarize_answer.hpp"

namespace dubdesk {

class SegmentIndex {
 public:
  // Stable by start (floats in their total order): equal starts keep the given order.
  explicit SegmentIndex(std::vector<DiarizeSegment> segments);

  const std::vector<DiarizeSegment>& sorted() const { return sorted_; }
  // The turn holding the largest end among the first position + 1 (the later one on equal
  // ends).
  const DiarizeSegment& holder(std::size_t position) const { return sorted_[holder_[position]]; }
  // The number of turns starting before b.
  std::size_t starting_before(double b) const;
  // (min(c, d), c): c turns start before b, the first d all end at or before a.
  std::pair<std::size_t, std::size_t> segment_bounds(double a, double b) const;
  // The turns within segment_bounds; only those ending after a overlap (a, b).
  std::span<const DiarizeSegment> segment_candidates(double a, double b) const;

 private:
  std::vector<DiarizeSegment> sorted_;
  std::vector<double> max_end_;
  std::vector<std::size_t> holder_;
};

}  // namespace dubdesk

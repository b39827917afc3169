#pragma once
// The stretch of the film's sound that belongs to each draft line.
#include <vector>

#include "auto/lines/draft_line.hpp"

namespace dubdesk {

struct LineSpan {
  double start = 0;  // seconds
  double end = 0;
  bool operator==(const LineSpan&) const = default;
};

// Per line, its window (padded and rounded to frames by line splitting) in seconds at fps.
std::vector<LineSpan> line_spans(const std::vector<DraftLine>& lines, double fps);

}  // namespace dubdesk

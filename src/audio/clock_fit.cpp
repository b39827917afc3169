#include "audio/clock_fit.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace dubdesk {
namespace {

// A rate is fitted only over points at least this far apart (two seconds at 48 kHz), so
// that the readings' jitter is small against the span.
constexpr double kRateSpanFrames = 96'000;

double median(std::vector<double>& values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The lower edge of the offsets: the second-lowest, past one early stray.
double lower_edge(std::vector<double>& values) {
  const auto edge = values.begin() + (values.size() > 1 ? 1 : 0);
  std::nth_element(values.begin(), edge, values.end());
  return *edge;
}

// A point further than this from the robust line is a stray reading.
constexpr double kInlierNs = 1'000'000;

}  // namespace

ClockFit::ClockFit(std::uint32_t rate, bool fit_rate, std::size_t points, double span)
    : nominal_ns_per_frame_(1e9 / rate),
      fit_rate_(fit_rate),
      capacity_(std::max<std::size_t>(points, 2)),
      span_(span),
      ns_per_frame_(1e9 / rate) {}

void ClockFit::add(ClockPoint point) {
  points_.push_back(point);
  if (points_.size() > capacity_) points_.pop_front();
  while (points_.size() > 2 && point.frame - points_.front().frame > span_) points_.pop_front();
  refit();
}

void ClockFit::refit() {
  anchor_ = points_.back().frame;
  ns_per_frame_ = nominal_ns_per_frame_;
  const std::size_t n = points_.size();
  if (fit_rate_ && points_.back().frame - points_.front().frame >= kRateSpanFrames) {
    // The median slope between each point of the older half and its partner half a window
    // later: as robust as the offsets, and cheap.
    std::vector<double> slopes;
    for (std::size_t i = 0; i + n / 2 < n; ++i) {
      const ClockPoint& a = points_[i];
      const ClockPoint& b = points_[i + n / 2];
      if (b.frame - a.frame >= kRateSpanFrames / 2) {
        slopes.push_back((b.host_ns - a.host_ns) / (b.frame - a.frame));
      }
    }
    if (!slopes.empty()) {
      ns_per_frame_ = median(slopes);
      refine_rate();
    }
  }
  offset_ = edge_offset();
}

double ClockFit::edge_offset() const {
  std::vector<double> offsets;
  offsets.reserve(points_.size());
  for (const ClockPoint& p : points_) offsets.push_back(p.host_ns - ns_per_frame_ * (p.frame - anchor_));
  return lower_edge(offsets);
}

double ClockFit::median_offset() const {
  std::vector<double> offsets;
  offsets.reserve(points_.size());
  for (const ClockPoint& p : points_) offsets.push_back(p.host_ns - ns_per_frame_ * (p.frame - anchor_));
  return median(offsets);
}

// Least squares over the points near the robust line: the median found the line, the mean
// of the many good points makes its slope precise.
void ClockFit::refine_rate() {
  const double offset = median_offset();
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const ClockPoint& p : points_) {
    const double x = p.frame - anchor_;
    const double y = p.host_ns - offset;
    if (std::abs(y - ns_per_frame_ * x) > kInlierNs) continue;
    n += 1;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double spread = n * sxx - sx * sx;
  if (n >= 8 && spread > 0) ns_per_frame_ = (n * sxy - sx * sy) / spread;
}

}  // namespace dubdesk

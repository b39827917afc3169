#pragma once
// The one clock of the sound engine: a robust line from a stream's frames to host time
// (nanoseconds on CLOCK_MONOTONIC), fitted over the stream's recent clock points. A
// reading is stamped by the server when it was taken, so it can come late (a busy moment,
// a device that hands its frames over in blocks, which makes the points a sawtooth above
// the line) but hardly ever early: the line runs along the lower edge of the points'
// offsets, which a late reading moves by nothing. The edge is the second-lowest offset, so
// that one early stray does not steer it either.
#include <cstdint>
#include <deque>
#include <limits>

#include "audio/device_layer.hpp"

namespace dubdesk {

class ClockFit {
 public:
  // `fit_rate`: also fit the frames' rate against the host clock (a device on a clock of
  // its own); else frames run at the nominal `rate`. The line is fitted over the last
  // `points` points, and over none more than `span` frames older than the newest: a stream
  // read less often at times keeps the same stretch of its timing, not more of its past.
  ClockFit(std::uint32_t rate, bool fit_rate, std::size_t points,
           double span = std::numeric_limits<double>::infinity());

  void add(ClockPoint point);
  // Fits the rate from the next point on, or goes back to the nominal one.
  void set_fit_rate(bool fit_rate) { fit_rate_ = fit_rate; }
  bool ready() const { return !points_.empty(); }
  std::size_t points() const { return points_.size(); }
  // On the fitted line; only when ready.
  double host_ns(double frame) const { return offset_ + ns_per_frame_ * (frame - anchor_); }
  double frame_at(double host_ns) const { return anchor_ + (host_ns - offset_) / ns_per_frame_; }
  double ns_per_frame() const { return ns_per_frame_; }

 private:
  void refit();
  double median_offset() const;
  double edge_offset() const;
  void refine_rate();

  double nominal_ns_per_frame_;
  bool fit_rate_;
  std::size_t capacity_;
  double span_;
  std::deque<ClockPoint> points_;
  double anchor_ = 0;  // a frame near the points, so the offset keeps its precision
  double offset_ = 0;  // host time of the anchor frame
  double ns_per_frame_;
};

}  // namespace dubdesk

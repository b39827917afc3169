#pragma once
// EnvelopeKnot envelopes: lanes of gains (in dB) or weights over sample positions, read linearly
// between their knots and flat beyond them.
#include <cstddef>
#include <cstdint>
#include <span>

namespace dubdesk {

struct EnvelopeKnot {
  std::int64_t position = 0;  // samples on the lane's timeline
  double value = 0.0;
  bool operator==(const EnvelopeKnot&) const = default;
};

// The value of a lane whose knots are in ascending position: the first knot's value before
// it, the last one's at and after it, linear in between; 0 for a lane without knots. Of
// knots sharing a position, the later one holds from that position on.
double envelope_value_at(std::span<const EnvelopeKnot> knots, std::int64_t position);

// The same values as envelope_value_at, for positions that never go back: the knot in
// reach is found by stepping forward instead of by a search at every position.
class EnvelopeCursor {
 public:
  explicit EnvelopeCursor(std::span<const EnvelopeKnot> knots) : knots_(knots) {}
  double value_at(std::int64_t position);

 private:
  std::span<const EnvelopeKnot> knots_;
  std::size_t after_ = 0;  // the first knot after the last position asked
};

}  // namespace dubdesk

/*
 * Turns a list of take pieces into one run of samples. The overlaps are worked out in seconds
 * first, and the assembly then uses them to widen the pieces, measure how alike the two sides of
 * each join are, and add everything up with fades. Both steps go by index: piece, take and overlap
 * i belong together, so the lists must have equal lengths.
 */
#include "process/comp_assembly.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dsp/fades.hpp"

namespace dubdesk {

namespace {

constexpr double kCompRate = 48000;

// Anything that rounds to zero or below becomes 0, so a negative time never reaches the unsigned
// conversion.
std::size_t comp_position(double seconds) {
  const double position = std::round(seconds * kCompRate);
  return position > 0 ? static_cast<std::size_t>(position) : 0;
}

// Only a view of the take's samples, which must outlive the assembly.
struct Segment {
  std::span<const float> samples;
  std::size_t pos = 0;
  std::size_t head = 0;  // fade-in length
  std::size_t tail = 0;  // fade-out length
};

}  // namespace

std::vector<double> comp_overlaps(std::span<const Piece> pieces,
                                  std::span<const double> take_seconds) {
  std::vector<double> overlaps(pieces.size(), 0.0);
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    const double room_after = take_seconds[i - 1] - pieces[i - 1].to;
    // For a fade of 0.02 s whose earlier take has just 0.004 s left after its piece, the overlap
    // is 0.004 and not 0.01. The outer limit of 0 covers a piece that ends slightly past its take.
    overlaps[i] = std::max(0.0, std::min({piece.fade / 2, piece.from, piece.at, room_after}));
  }
  return overlaps;
}

std::vector<float> assemble_comp(std::span<const Piece> pieces,
                                 std::span<const std::span<const float>> takes,
                                 std::span<const double> overlaps) {
  const std::size_t count = pieces.size();
  std::vector<Segment> segments(count);
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // A piece from 1 to 2 s placed at 5 s, with overlaps of 0.01 before and 0.005 after, takes
    // samples 47520 to 96240 and starts at 239520. Moving start and position by the same amount
    // keeps the sample at 1 s on the 5 s mark. Its fades are 960 and 480 samples long.
    const double x = overlaps[i];
    const double next = i + 1 < count ? overlaps[i + 1] : 0.0;
    const std::span<const float> take = takes[i];
    const std::size_t first = std::min(comp_position(pieces[i].from - x), take.size());
    const std::size_t end = std::min(comp_position(pieces[i].to + next), take.size());
    Segment& segment = segments[i];
    segment.samples = first < end ? take.subspan(first, end - first) : std::span<const float>();
    segment.pos = comp_position(pieces[i].at - x);
    const std::size_t length = segment.samples.size();
    segment.head = std::min(length, comp_position(2 * x));
    segment.tail = std::min(length, comp_position(2 * next));
    total = std::max(total, segment.pos + length);
  }

  // Likeness at each join, over the fade-in of the later piece.
  std::vector<double> likeness(count + 1, 0.0);
  for (std::size_t i = 1; i < count; ++i) {
    const Segment& later = segments[i];
    const Segment& earlier = segments[i - 1];
    double pq = 0, qq = 0, pp = 0;
    for (std::size_t k = 0; k < later.head; ++k) {
      const double q = later.samples[k];
      const std::size_t at = later.pos + k;
      const double p = at >= earlier.pos && at - earlier.pos < earlier.samples.size()
                           ? earlier.samples[at - earlier.pos]
                           : 0.0;
      pq += p * q;
      qq += q * q;
      pp += p * p;
    }
    // A side that is practically silent counts as unrelated, which also avoids dividing by zero.
    likeness[i] = qq < 1e-12 || pp < 1e-12 ? 0.0 : pq / std::sqrt(qq * pp);
  }

  std::vector<double> mix(total, 0.0);
  for (std::size_t i = 0; i < count; ++i) {
    const Segment& segment = segments[i];
    const std::size_t length = segment.samples.size();
    for (std::size_t j = 0; j < length; ++j) {
      double gain = 1;
      if (j < segment.head) {
        gain = likeness_crossfade((static_cast<double>(j) + 0.5) / static_cast<double>(segment.head),
                                  likeness[i])
                   .in;
      }
      if (segment.tail > 0 && j >= length - segment.tail) {
        const double t = (static_cast<double>(j - (length - segment.tail)) + 0.5) /
                         static_cast<double>(segment.tail);
        // Multiplied, since in a short piece the two fades can cover the same samples. The
        // fade-out uses the likeness of the next join, the same value as the next piece's fade-in,
        // so both sides follow one curve.
        gain *= likeness_crossfade(t, likeness[i + 1]).out;
      }
      mix[segment.pos + j] += gain * segment.samples[j];
    }
  }
  return std::vector<float>(mix.begin(), mix.end());
}

}  // namespace dubdesk

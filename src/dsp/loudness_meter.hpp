#pragma once
// A streaming loudness and true-peak meter: momentary (400 ms), short-term (3 s) and
// integrated loudness, loudness range and true peak of interleaved float frames, by the
// measures of broadcast loudness. The signal is K-weighted per channel and cut into blocks
// of 100 ms; momentary and short-term are the last 4 and 30 whole blocks. The integrated
// loudness gates the 400 ms windows (one every 100 ms) at -70 LUFS and then 10 LU under
// their mean; the range takes the 3 s windows (one every 100 ms) over -70 LUFS and 20 LU
// under their mean, from their 10th to their 95th percentile. A sample that is not a
// finite number counts as 0. Adding costs nothing that grows with the signal; the gated
// windows are kept for the integrated loudness and the range, 160 bytes per second of
// signal (about 1 MB for two hours).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dsp/biquad.hpp"
#include "dsp/true_peak.hpp"

namespace dubdesk {

class LoudnessMeter {
 public:
  // At least one channel and a rate of at least 10 Hz. Six channels are 5.1 in the order
  // L, R, C, LFE, Ls, Rs: the LFE does not count and the surrounds weigh 1.41; with any
  // other count every channel weighs 1.
  LoudnessMeter(unsigned channels, std::uint32_t rate);

  // Whole frames, the channels of each frame in order; blocks may be of any size.
  void add(std::span<const float> interleaved);

  // LUFS; none before the window has filled.
  std::optional<double> momentary() const;
  std::optional<double> short_term() const;
  // LUFS; none while no 400 ms window passes the gates.
  std::optional<double> integrated() const;
  // LU; 0 while fewer than two 3 s windows pass the gates.
  double range() const;
  // The largest true peak of any channel so far, linear (1 is full scale).
  double true_peak() const;

 private:
  struct Channel {
    Biquad shelf;
    Biquad high_pass;
    TruePeakScan peak;
    double weight = 1;
  };

  void end_block();
  std::optional<double> window_mean_square(std::size_t blocks) const;

  unsigned channel_count_;
  std::size_t block_frames_;
  std::vector<Channel> channels_;
  std::vector<float> scratch_;  // one channel of the piece being added
  double block_sum_ = 0;        // weighted squares of the block so far
  std::size_t block_filled_ = 0;
  std::vector<double> ring_;  // mean squares of the last 30 blocks, by block number
  std::uint64_t blocks_ = 0;
  std::vector<double> gating_windows_;  // mean squares of the 400 ms windows over -70 LUFS
  std::vector<double> range_windows_;   // and of the 3 s windows
};

}  // namespace dubdesk

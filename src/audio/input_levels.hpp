#pragma once
// The input's levels, measured where its samples arrive: for every channel and every
// 100 ms block, the K-weighted and the plain sums of squares, the sample peak and the true
// peak. They go to the page as a levels message (kind 3) on the capture's channel, from
// which the page's meter makes its readings, so that a microphone nobody records sends ten
// small messages a second rather than its samples. After a 20-byte little-endian header:
//   0 kind u32 = 3 · 4 epoch u32 · 8 rate u32 · 12 channels u16 · 14 (0) u16 · 16 frames u32 ·
//   20 per channel: weighted f64 · squares f64 · peak f32 · true peak f32 (24 bytes each)
#include <cstdint>
#include <span>
#include <vector>

#include "core/host/channel.hpp"
#include "dsp/biquad.hpp"
#include "dsp/true_peak.hpp"

namespace dubdesk {

inline constexpr std::uint32_t kLevelsKind = 3;
inline constexpr std::size_t kLevelsHeaderSize = 20;
inline constexpr std::size_t kLevelsChannelSize = 24;

class InputLevels {
 public:
  InputLevels(std::uint32_t epoch, std::uint32_t rate, std::uint16_t channels);

  // Interleaved whole frames, in pieces of any size; sends each block as it fills.
  void add(Channel& channel, std::span<const float> interleaved);

 private:
  struct Figures {
    Biquad shelf;
    Biquad high_pass;
    TruePeakScan true_peak;
    double weighted = 0;
    double squares = 0;
    float peak = 0;
  };

  void send(Channel& channel);

  std::uint32_t epoch_;
  std::uint32_t rate_;
  std::uint16_t channels_;
  std::uint32_t block_frames_;
  std::uint32_t filled_ = 0;
  std::vector<Figures> figures_;
  std::vector<float> scratch_;  // one channel of the piece being added
};

}  // namespace dubdesk

#pragma once
// Where the speech of a take lies: every whole block of 10 ms gets its level, the
// threshold lies 25 dB under the loudest 5 % of the blocks (never under -65 dB), and the
// speech runs from the first 12 blocks in a row over it (120 ms) to the end of the last 4
// in a row (40 ms). The page finds spans by the same rule; both meet one table of cases.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace dubdesk {

struct SpeechSpan {
  double start = 0;  // seconds
  double end = 0;
  bool operator==(const SpeechSpan&) const = default;
};

struct SpeechFinding {
  double threshold = 0;             // dB
  std::optional<SpeechSpan> span;   // none without 12 blocks in a row over the threshold
};

// The samples in one block at `rate`: 10 ms, rounded to nearest.
std::size_t speech_block_size(std::uint32_t rate);

// The threshold of a list of block levels (dB); -65 for none.
double speech_threshold(std::span<const double> levels);

SpeechFinding find_speech(std::span<const float> samples, std::uint32_t rate);

}  // namespace dubdesk

/*
 * Turns samples into block levels, derives the threshold from those same levels, then searches the
 * runs of blocks over it from the front for the onset and from the back for the end.
 */
#include "dsp/speech_span.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "dsp/levels.hpp"
#include "dsp/runs.hpp"

namespace dubdesk {

namespace {

constexpr double kUnderLoudest = 25;  // dB
constexpr double kLowestThreshold = -65;
constexpr std::size_t kOnsetBlocks = 12;
constexpr std::size_t kEndBlocks = 4;

}  // namespace

std::size_t speech_block_size(std::uint32_t rate) {
  return static_cast<std::size_t>(std::lround(0.01 * rate));
}

double speech_threshold(std::span<const double> levels) {
  if (levels.empty()) return kLowestThreshold;
  std::vector<double> sorted(levels.begin(), levels.end());
  std::sort(sorted.begin(), sorted.end(), std::greater<>());
  // The index skips the loudest twentieth: of 100 levels it takes the sixth loudest, of fewer than
  // 20 the loudest itself.
  return std::max(sorted[sorted.size() / 20] - kUnderLoudest, kLowestThreshold);
}

SpeechFinding find_speech(std::span<const float> samples, std::uint32_t rate) {
  const std::size_t size = speech_block_size(rate);
  const std::vector<double> levels = block_levels_db(samples, size, size);
  SpeechFinding found{speech_threshold(levels), std::nullopt};
  const auto runs = runs_where(levels.size(), [&](std::size_t b) { return levels[b] > found.threshold; });
  const auto onset = std::find_if(runs.begin(), runs.end(),
                                  [](const IndexRun& run) { return run.length() >= kOnsetBlocks; });
  if (onset == runs.end()) return found;
  // Cannot come up empty, since the onset run of at least 12 blocks also meets the limit of 4.
  const auto last = std::find_if(runs.rbegin(), runs.rend(),
                                 [](const IndexRun& run) { return run.length() >= kEndBlocks; });
  const auto seconds = [&](std::size_t block) {
    // Counts samples because blocks are rounded: at 11025 Hz a block is 110 samples, so block 100
    // starts at 0.9977 s.
    return static_cast<double>(block * size) / static_cast<double>(rate);
  };
  found.span = SpeechSpan{seconds(onset->first), seconds(last->end)};
  return found;
}

}  // namespace dubdesk

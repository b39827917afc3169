#pragma once
// Checks a whole WAV file image in memory and locates its audio. The studio stores only
// mono PCM (plain or in the extensible wrapper), 16 or 24 bit, at twelve rates.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/error.hpp"

namespace dubdesk {

struct WavInfo {
  std::size_t data_start = 0;  // offset of the first sample in the image
  std::size_t data_end = 0;    // offset just past the last sample
  double seconds = 0.0;        // data bytes / block align / rate
  std::uint16_t block_align = 0;  // bytes per frame: 2 or 3
  std::uint32_t rate = 0;
  bool operator==(const WavInfo&) const = default;
};

// Walks the headers only (nothing is copied). Failures are "wav.corrupt" with a "detail"
// naming the first check that failed.
Result<WavInfo> parse_wav(std::span<const std::uint8_t> image);

}  // namespace dubdesk

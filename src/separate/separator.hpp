#pragma once
// A separation model as the chunked run drives it: its rate, how many frames it takes per
// call and how many two calls share, and the split of one chunk into voice and music.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/error.hpp"

namespace dubdesk {

// Planar stereo: the chunk's left samples, then its right samples.
struct SeparatedChunk {
  std::vector<float> voice;
  std::vector<float> music;
};

class Separator {
 public:
  virtual ~Separator() = default;
  virtual std::uint32_t sample_rate() const = 0;
  virtual std::size_t chunk_len() const = 0;
  virtual std::size_t overlap() const = 0;
  // One chunk of 2 × chunk_len() planar values; each stem must hold as many.
  virtual Result<SeparatedChunk> run(std::span<const float> chunk) = 0;
};

}  // namespace dubdesk

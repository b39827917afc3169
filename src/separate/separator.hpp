#pragma once
// A separation model as the chunked run drives it: its rate, how many frames it takes per
// call and how many two calls share, and the split of one chunk into voice and music.
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace dubdesk {

// Planar stereo: the chunk's left samples, then its right samples.
struct SeparatedChunk {
  std::vector<float> voice;
  std::vector<float> music;
};

// One chunk on its way through a separator's stages, its buffers kept from chunk to chunk.
struct ChunkWork {
  std::vector<float> chunk;     // 2 × chunk_len() planar values
  std::vector<float> features;  // what prepare() made of the chunk for the model
  std::vector<float> held;      // what prepare() keeps for finish()
  std::vector<float> estimate;  // what the model gave
  SeparatedChunk stems;
};

class Separator {
 public:
  virtual ~Separator() = default;
  virtual std::uint32_t sample_rate() const = 0;
  virtual std::size_t chunk_len() const = 0;
  virtual std::size_t overlap() const = 0;
  // One chunk of 2 × chunk_len() planar values; each stem must hold as many.
  virtual Result<SeparatedChunk> run(std::span<const float> chunk) = 0;

  // run() in three stages, so that a caller overlaps the work around the model with the
  // model's own on successive chunks: prepare(), infer() and finish() may each run on a
  // thread of its own at once, each stage on one chunk at a time and the chunks in order.
  // A separator with no work around its model runs whole in infer().
  virtual Status prepare(ChunkWork&) { return {}; }
  virtual Status infer(ChunkWork& work) {
    auto stems = run(work.chunk);
    if (!stems) return Unexpected(std::move(stems).error());
    work.stems = std::move(*stems);
    return {};
  }
  virtual Status finish(ChunkWork&) { return {}; }
};

}  // namespace dubdesk

#pragma once
// The waveform separator: the model takes the chunk as "mix" [1, 2, segment] at 44100 Hz
// and gives four stereo sources as "sources", source-major, then channel, then time;
// sources 0 to 2 make the music, source 3 is the voice.
#include <cstddef>

#include "infer/onnx_session.hpp"
#include "separate/separator.hpp"

namespace dubdesk {

inline constexpr std::size_t kDefaultSegment = 343980;  // 7.8 s at 44100 Hz

class Htdemucs : public Separator {
 public:
  Htdemucs(OnnxSession session, std::size_t segment)
      : session_(std::move(session)), segment_(segment) {}

  std::uint32_t sample_rate() const override { return 44100; }
  std::size_t chunk_len() const override { return segment_; }
  std::size_t overlap() const override { return segment_ / 4; }
  // "separate.failed" ("detail") when the runtime fails or the output holds other than
  // 8 × segment values.
  Result<SeparatedChunk> run(std::span<const float> chunk) override;

 private:
  OnnxSession session_;
  std::size_t segment_;
};

}  // namespace dubdesk

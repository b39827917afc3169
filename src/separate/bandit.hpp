#pragma once
// The band-split mask separator at 48000 Hz: each channel's short-time spectrum (2048
// points, a hop of 512) is multiplied by complex masks that the model estimates from the
// mean of the two channels' spectra ("spec" [1, 2, 1025, F] in, "masks" of
// [stem 3][part 2][bin 1025][frame F] values out; stems voice, music, effects), then
// transformed back.
#include <cstddef>
#include <memory>
#include <vector>

#include "dsp/stft.hpp"
#include "infer/onnx_session.hpp"
#include "separate/separator.hpp"

namespace dubdesk {

inline constexpr std::size_t kBanditBins = 1025;
inline constexpr std::size_t kDefaultBanditFrames = 751;  // chunks of 8 s

// What estimates the masks of one chunk's mean spectrum (2 × 1025 × frames values).
class MaskModel {
 public:
  virtual ~MaskModel() = default;
  // "separate.failed" ("detail") when the masks cannot be had.
  virtual Result<std::vector<float>> masks(std::span<const float> spec, std::size_t frames) = 0;
};

// The model of a session: "spec" in, "masks" out.
std::unique_ptr<MaskModel> session_masks(OnnxSession session);

class Bandit : public Separator {
 public:
  // `frames` at least 2.
  Bandit(std::unique_ptr<MaskModel> model, std::size_t frames);

  std::uint32_t sample_rate() const override { return 48000; }
  std::size_t chunk_len() const override { return 512 * frames_ - 512; }
  std::size_t overlap() const override { return chunk_len() / 8; }
  // "separate.failed" ("detail") when the model fails or its masks hold other than
  // 6 × 1025 × frames values.
  Result<SeparatedChunk> run(std::span<const float> chunk) override;

  // The spectra (held: each channel's real plane, then imaginary) and their mean (the
  // features); the masks (the estimate); the masked spectra transformed back. Each stage
  // has its own transform, so that they may run at once.
  Status prepare(ChunkWork& work) override;
  Status infer(ChunkWork& work) override;
  Status finish(ChunkWork& work) override;

  const Stft& transform() const { return synthesis_; }

 private:
  std::unique_ptr<MaskModel> model_;
  std::size_t frames_;
  Stft analysis_;
  Stft synthesis_;
  std::vector<float> masked_;  // one channel's masked spectrum
};

// Stem `stem`'s audio of both channels (planar) from the channels' spectra (`spectra`: per
// channel the real plane, then the imaginary plane, each bins × frames) and the masks.
void apply_stem_mask(Stft& stft, std::span<const float> spectra, std::span<const float> masks,
                     std::size_t stem, std::size_t frames, std::span<float> masked,
                     std::span<float> out);

}  // namespace dubdesk

/*
 * Separates a chunk in three stages that hand their results on in a ChunkWork. The first turns
 * both channels into spectra and averages them, the second has the model estimate masks from that
 * average, and the third applies the masks to the held spectra and transforms them back. The
 * stages must run in this order on a given chunk, since each reads what the one before has stored.
 */
#include "separate/bandit.hpp"

#include <array>
#include <string>
#include <utility>

namespace dubdesk {
namespace {

class SessionMasks : public MaskModel {
 public:
  explicit SessionMasks(OnnxSession session) : session_(std::move(session)) {}

  Result<std::vector<float>> masks(std::span<const float> spec, std::size_t frames) override {
    const std::array<std::int64_t, 4> shape = {1, 2, static_cast<std::int64_t>(kBanditBins),
                                               static_cast<std::int64_t>(frames)};
    auto masks = session_.run("spec", shape, spec, "masks");
    if (!masks) return Unexpected(error_new(ErrorCode::SeparateFailed).with_detail(masks.error()));
    const auto values = masks->values();
    return std::vector<float>(values.begin(), values.end());
  }

 private:
  OnnxSession session_;
};

}  // namespace

std::unique_ptr<MaskModel> session_masks(OnnxSession session) {
  return std::make_unique<SessionMasks>(std::move(session));
}

Bandit::Bandit(std::unique_ptr<MaskModel> model, std::size_t frames)
    : model_(std::move(model)), frames_(frames), analysis_(2048, 512), synthesis_(2048, 512) {}

// Multiplies each bin as a complex number, with the same mask for both channels. The buffer
// `masked` needs two planes and is overwritten for the second channel.
void apply_stem_mask(Stft& stft, std::span<const float> spectra, std::span<const float> masks,
                     std::size_t stem, std::size_t frames, std::span<float> masked,
                     std::span<float> out) {
  const std::size_t plane = kBanditBins * frames;
  const std::size_t length = out.size() / 2;
  // Each stem takes two planes, real then imaginary: stem 1 has its real part at 2 × plane and its
  // imaginary part at 3 × plane.
  const float* m_re = masks.data() + 2 * stem * plane;
  const float* m_im = masks.data() + (2 * stem + 1) * plane;
  float* y_re = masked.data();
  float* y_im = masked.data() + plane;
  for (std::size_t c = 0; c < 2; ++c) {
    const float* x_re = spectra.data() + 2 * c * plane;
    const float* x_im = x_re + plane;
    for (std::size_t i = 0; i < plane; ++i) {
      y_re[i] = m_re[i] * x_re[i] - m_im[i] * x_im[i];
      y_im[i] = x_re[i] * m_im[i] + m_re[i] * x_im[i];
    }
    stft.synthesise(masked.subspan(0, plane), masked.subspan(plane, plane), frames,
                    out.subspan(c * length, length));
  }
}

Result<SeparatedChunk> Bandit::run(std::span<const float> chunk) {
  ChunkWork work;
  work.chunk.assign(chunk.begin(), chunk.end());
  // The first stage to fail ends the chain, and its error is returned.
  auto done = prepare(work).and_then([&] { return infer(work); }).and_then([&] { return finish(work); });
  if (!done) return Unexpected(std::move(done).error());
  return std::move(work.stems);
}

Status Bandit::prepare(ChunkWork& work) {
  const std::size_t length = chunk_len();
  const std::size_t plane = kBanditBins * frames_;
  const std::span<const float> chunk = work.chunk;
  // Four planes: the first channel's real and imaginary, then the second's, which therefore starts
  // at 2 × plane.
  work.held.resize(4 * plane);
  for (std::size_t c = 0; c < 2; ++c) {
    float* spectrum = work.held.data() + 2 * c * plane;
    analysis_.analyse(chunk.subspan(c * length, length), frames_, {spectrum, plane}, {spectrum + plane, plane});
  }
  work.features.resize(2 * plane);
  const float* spectra = work.held.data();
  // One loop averages the real and the imaginary planes, as the same part of the other channel
  // lies exactly 2 × plane further on.
  for (std::size_t i = 0; i < 2 * plane; ++i) work.features[i] = (spectra[i] + spectra[2 * plane + i]) * 0.5f;
  return {};
}

Status Bandit::infer(ChunkWork& work) {
  const std::size_t plane = kBanditBins * frames_;
  auto masks = model_->masks(work.features, frames_);
  if (!masks) return Unexpected(std::move(masks).error());
  // Three stems of two parts make six planes, 4618650 values at 751 frames. apply_stem_mask reads
  // through raw pointers without checking, so a wrong size must be stopped here.
  if (masks->size() != 6 * plane) {
    return Unexpected(error_new(ErrorCode::SeparateFailed)
                          .with_detail(std::to_string(masks->size()) + " mask values for " +
                                       std::to_string(frames_) + " frames"));
  }
  work.estimate = std::move(*masks);
  return {};
}

Status Bandit::finish(ChunkWork& work) {
  const std::size_t length = chunk_len();
  masked_.resize(2 * kBanditBins * frames_);
  work.stems.voice.resize(2 * length);
  work.stems.music.resize(2 * length);
  // Only stems 0 and 1 are transformed back; separate_stems gets the effects by subtracting voice
  // and music from the input.
  apply_stem_mask(synthesis_, work.held, work.estimate, 0, frames_, masked_, work.stems.voice);
  apply_stem_mask(synthesis_, work.held, work.estimate, 1, frames_, masked_, work.stems.music);
  return {};
}

}  // namespace dubdesk

#pragma once
// Short-time transforms of one channel in single precision: a periodic Hann window used
// for analysis and synthesis, frames centred by reflecting the signal at both ends (the
// edge sample not repeated, reflected again for signals shorter than the padding), and a
// scale of 1/sqrt(length) after each transform. A spectrum is bin-major: the value of bin
// k in frame t stands at k × frames + t, the real plane first, the imaginary plane after.
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace dubdesk {

class Stft {
 public:
  // `length` even; plans and window are made here once.
  Stft(std::size_t length, std::size_t hop);
  ~Stft();
  Stft(Stft&&) noexcept;
  Stft& operator=(Stft&&) noexcept;

  std::size_t bins() const { return length_ / 2 + 1; }
  std::span<const float> window() const { return window_; }

  // The `frames` frames of `x` (hop × (frames − 1) samples) into `re` and `im` (each bins() × frames values).
  void analyse(std::span<const float> x, std::size_t frames, std::span<float> re,
               std::span<float> im);
  // Overlap-add of the frames back into out.size() = hop × (frames − 1) samples,
  // normalised by the window's square sum (0 where that sum is not above 1e-8); the
  // padding is trimmed. The imaginary parts of the first and last bins are taken as zero.
  void synthesise(std::span<const float> re, std::span<const float> im, std::size_t frames,
                  std::span<float> out);

  // The square sum of the windows of `frames` frames (at least 1) at each padded position.
  std::vector<float> square_sum(std::size_t frames) const;

 private:
  struct Plans;
  std::size_t length_;
  std::size_t hop_;
  std::vector<float> window_;
  std::unique_ptr<Plans> plans_;
  std::vector<float> padded_;
  std::vector<float> acc_;
  std::vector<float> wsum_;
  std::size_t wsum_frames_ = 0;
};

}  // namespace dubdesk

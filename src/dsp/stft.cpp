/*
 * Carries a signal to bin-major spectra and back through the real transforms of kiss_fft. Both
 * directions pass each frame through the same time and bins buffers of Plans, so one object serves
 * one call at a time. Synthesis divides by the summed window squares, which it keeps until the
 * frame count changes.
 */
#include "dsp/stft.hpp"

#include <kiss_fftr.h>

#include <cmath>

namespace dubdesk {
namespace {

// The sample of x at j, reflected into range.
float reflected(std::span<const float> x, std::ptrdiff_t j) {
  const auto n = static_cast<std::ptrdiff_t>(x.size());
  // One sample has no neighbour to mirror to, and the loop below would never end.
  if (n == 1) return x[0];
  while (j < 0 || j >= n) {
    const std::ptrdiff_t m = j < 0 ? -j : j;
    // With 4 samples, −2 becomes 2 and 5 becomes 1; 9 becomes −3 first and 3 on the next pass.
    j = m < n ? m : 2 * (n - 1) - m;
  }
  return x[static_cast<std::size_t>(j)];
}

}  // namespace

struct Stft::Plans {
  struct Free {
    void operator()(kiss_fftr_cfg config) const { kiss_fftr_free(config); }
  };
  using FftrPlan = std::unique_ptr<kiss_fftr_state, Free>;
  FftrPlan forward;
  FftrPlan inverse;
  std::vector<float> time;
  std::vector<kiss_fft_cpx> bins;
};

Stft::Stft(std::size_t length, std::size_t hop)
    : length_(length), hop_(hop), window_(length), plans_(std::make_unique<Plans>()) {
  const float step = 6.2831855f / static_cast<float>(length);
  for (std::size_t i = 0; i < length; ++i) {
    // Length 4 gives 0, 0.5, 1, 0.5, without a closing 0.
    window_[i] = 0.5f - std::cos(static_cast<float>(i) * step) * 0.5f;
  }
  const int points = static_cast<int>(length);
  plans_->forward.reset(kiss_fftr_alloc(points, 0, nullptr, nullptr));
  plans_->inverse.reset(kiss_fftr_alloc(points, 1, nullptr, nullptr));
  plans_->time.resize(length);
  plans_->bins.resize(bins());
}

// Defined here, where Plans is complete, as unique_ptr needs for deleting it.
Stft::~Stft() = default;
Stft::Stft(Stft&&) noexcept = default;
Stft& Stft::operator=(Stft&&) noexcept = default;

void Stft::analyse(std::span<const float> x, std::size_t frames, std::span<float> re,
                   std::span<float> im) {
  const std::size_t half = length_ / 2;
  const float scale = 1.0f / std::sqrt(static_cast<float>(length_));
  padded_.assign(x.size() + length_, 0.0f);
  if (!x.empty()) {
    for (std::size_t k = 0; k < padded_.size(); ++k) {
      padded_[k] = reflected(x, static_cast<std::ptrdiff_t>(k) - static_cast<std::ptrdiff_t>(half));
    }
  }
  const std::size_t bin_count = bins();
  for (std::size_t t = 0; t < frames; ++t) {
    const std::size_t start = hop_ * t;
    for (std::size_t i = 0; i < length_; ++i) {
      const std::size_t k = start + i;
      // A frame that reaches past the padded signal reads zeros there.
      plans_->time[i] = (k < padded_.size() ? padded_[k] : 0.0f) * window_[i];
    }
    kiss_fftr(plans_->forward.get(), plans_->time.data(), plans_->bins.data());
    for (std::size_t k = 0; k < bin_count; ++k) {
      re[k * frames + t] = plans_->bins[k].r * scale;
      im[k * frames + t] = plans_->bins[k].i * scale;
    }
  }
}

void Stft::synthesise(std::span<const float> re, std::span<const float> im, std::size_t frames,
                      std::span<float> out) {
  const std::size_t half = length_ / 2;
  const float scale = 1.0f / std::sqrt(static_cast<float>(length_));
  if (wsum_frames_ != frames) {
    wsum_ = square_sum(frames);
    wsum_frames_ = frames;
  }
  acc_.assign(wsum_.size(), 0.0f);
  const std::size_t bin_count = bins();
  for (std::size_t t = 0; t < frames; ++t) {
    for (std::size_t k = 0; k < bin_count; ++k) {
      plans_->bins[k] = {re[k * frames + t], im[k * frames + t]};
    }
    // The spectrum of a real signal has no imaginary part at zero frequency and at half the rate.
    plans_->bins[0].i = 0.0f;
    plans_->bins[bin_count - 1].i = 0.0f;
    // The inverse of kiss_fft is unscaled; the 1/sqrt(length) of each direction together make the
    // 1/length that restores the signal.
    kiss_fftri(plans_->inverse.get(), plans_->bins.data(), plans_->time.data());
    float* into = acc_.data() + hop_ * t;
    for (std::size_t i = 0; i < length_; ++i) into[i] += (plans_->time[i] * scale) * window_[i];
  }
  for (std::size_t n = 0; n < out.size(); ++n) {
    // Adding half steps over the front padding.
    const float weight = wsum_[n + half];
    out[n] = weight > 1e-8f ? acc_[n + half] / weight : 0.0f;
  }
}

std::vector<float> Stft::square_sum(std::size_t frames) const {
  std::vector<float> sum(hop_ * (frames - 1) + length_, 0.0f);
  for (std::size_t t = 0; t < frames; ++t) {
    // Length 4, hop 2 and two frames sum to 0, 0.25, 1, 0.5, 1, 0.25.
    for (std::size_t i = 0; i < length_; ++i) sum[hop_ * t + i] += window_[i] * window_[i];
  }
  return sum;
}

}  // namespace dubdesk

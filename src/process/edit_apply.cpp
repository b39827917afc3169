/*
 * Applies an edit list to the samples of a WAV take held in memory. apply_edits decodes the image,
 * turns each edit's times into a sample range and changes that range in place, so an edit works on
 * what the earlier ones left. Cuts are only collected in the loop; samples keep their positions
 * until kept_ranges and join_kept_ranges take the cuts out at the end. Gains, mutes and filtered
 * stretches share blend_stretch, which mixes old and new samples by edit_ramp_weight.
 */
#include "process/edit_apply.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "audio_file/parse.hpp"
#include "audio_file/samples.hpp"
#include "process/edit_cuts.hpp"
#include "process/edit_stretch.hpp"

namespace dubdesk {

namespace {

Json finite_or_null(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

AppError beyond_end(const Edit& edit, double seconds) {
  AppError error = error_new(ErrorCode::EditBeyondEnd);
  error.params["from"] = finite_or_null(edit.from);
  error.params["to"] = finite_or_null(edit.to);
  error.params["seconds"] = finite_or_null(seconds);
  return error;
}

// x <- (1 - w) x + w y over the stretch, y being the changed samples.
template <class Changed>
void blend_stretch(std::span<float> x, std::size_t lo, std::size_t count, std::size_t ramp,
                   Changed changed) {
  for (std::size_t j = 0; j < count; ++j) {
    const auto w = static_cast<float>(edit_ramp_weight(j, count, ramp));
    float& sample = x[lo + j];
    sample = (1.0F - w) * sample + w * changed(j, sample);
  }
}

}  // namespace

std::size_t edit_sample_position(double seconds, std::uint32_t rate) {
  const double position = std::round(seconds * rate);
  // The negated comparison also catches not-a-number, for which position <= 0 would be false.
  if (!(position > 0)) return 0;
  // The limit may round up when converted to double, so a position equal to it already has to
  // saturate before the cast.
  if (position >= static_cast<double>(std::numeric_limits<std::size_t>::max())) {
    return std::numeric_limits<std::size_t>::max();
  }
  return static_cast<std::size_t>(position);
}

double edit_ramp_weight(std::size_t j, std::size_t count, std::size_t ramp) {
  // The reach is held to half the stretch so that the two ramps do not overlap, and to at least 1
  // so that the division is defined. count must be at least 1, or count - 1 - j wraps around. With
  // count 100 and ramp 240 the reach is 50: sample 0 has t = 0.01 and a weight near 0.0002, sample
  // 49 has t = 0.99 and a weight near 0.9998.
  const std::size_t reach = std::max<std::size_t>(1, std::min(count / 2, ramp));
  const std::size_t k = std::min(j, count - 1 - j);
  const double t = (static_cast<double>(k) + 0.5) / static_cast<double>(reach);
  return t >= 1 ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * t);
}

Result<EditedTake> apply_edits(std::string_view wav, std::span<const Edit> edits,
                               const std::optional<std::filesystem::path>& ffmpeg,
                               const std::filesystem::path& work) {
  const auto image = std::span(reinterpret_cast<const std::uint8_t*>(wav.data()), wav.size());
  auto info = parse_wav(image);
  if (!info) return Unexpected(std::move(info.error()));
  std::vector<float> x = wav_samples_f32(image, *info);
  const std::size_t n = x.size();
  const std::uint32_t rate = info->rate;
  const std::size_t ramp = edit_sample_position(0.005, rate);
  std::vector<SampleRange> cuts;

  for (const Edit& edit : edits) {
    // A take of 2 s accepts an end of 2.0005 s, which the clamp below brings back to the take's
    // length, but not one of 2.002 s.
    if (edit.to > info->seconds + 0.001) return Unexpected(beyond_end(edit, info->seconds));
    const std::size_t a = edit_sample_position(edit.from, rate);
    const std::size_t b = edit_sample_position(edit.to, rate);
    const std::size_t lo = std::min(a, n);
    const std::size_t hi = std::min(b, n);
    // An edit that starts past the end or rounds to no samples is skipped, which keeps count at 1
    // or more for the ramps and fades.
    if (a >= hi) continue;
    const std::size_t count = hi - lo;
    switch (edit.op) {
      case EditOp::Gain:
      case EditOp::Breath: {
        const auto gain = static_cast<float>(std::pow(10.0, edit.db / 20.0));
        blend_stretch(x, lo, count, ramp, [gain](std::size_t, float s) { return gain * s; });
        break;
      }
      case EditOp::Mute:
        blend_stretch(x, lo, count, ramp, [](std::size_t, float) { return 0.0F; });
        break;
      case EditOp::Cut:
        cuts.emplace_back(lo, hi);
        break;
      case EditOp::Declick:
      case EditOp::Heal: {
        const std::string filter = edit.op == EditOp::Declick
                                       ? std::string("adeclick")
                                       : heal_filter_text(edit.lo, edit.hi, edit.db, rate);
        auto stretch = render_stretch(ffmpeg, x, lo, hi, rate, filter, work);
        if (!stretch) return Unexpected(std::move(stretch.error()));
        blend_stretch(x, lo, count, ramp,
                      [&processed = *stretch](std::size_t j, float) { return processed[j]; });
        break;
      }
      case EditOp::FadeIn:
        std::fill(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(lo), 0.0F);
        for (std::size_t j = 0; j < count; ++j) {
          // Over 4 samples the factors are 0, 0.25, 0.5 and 0.75, so the first sample is silent
          // like those before it; the fade-out mirrors this.
          x[lo + j] = x[lo + j] * static_cast<float>(j) / static_cast<float>(count);
        }
        break;
      case EditOp::FadeOut:
        for (std::size_t j = 0; j < count; ++j) {
          x[lo + j] = x[lo + j] * static_cast<float>(count - 1 - j) / static_cast<float>(count);
        }
        if (n > b) std::fill(x.begin() + static_cast<std::ptrdiff_t>(hi), x.end(), 0.0F);
        break;
    }
  }

  const std::vector<SampleRange> kept = kept_ranges(std::move(cuts), n);
  if (kept.empty()) return Unexpected(error_new(ErrorCode::EditEmpty));
  const std::size_t head = kept.front().first;
  return EditedTake{join_kept_ranges(x, kept, ramp), static_cast<double>(head) / rate, rate};
}

}  // namespace dubdesk

#include "audio_file/samples.hpp"

#include <algorithm>

namespace dubdesk {

std::vector<float> wav_samples_f32(std::span<const std::uint8_t> image, const WavInfo& info) {
  if (info.block_align == 0) return {};
  // A range that does not belong to this image is cut to it rather than read past its end.
  const std::size_t end = std::min(info.data_end, image.size());
  const std::size_t start = std::min(info.data_start, end);
  const std::size_t frame = info.block_align;
  std::vector<float> samples((end - start) / frame);
  const std::uint8_t* at = image.data() + start;

  if (frame == 2) {
    constexpr float kScale = 1.0f / 32768.0f;
    for (float& sample : samples) {
      const auto value = static_cast<std::int16_t>(at[0] | (at[1] << 8));
      sample = static_cast<float>(value) * kScale;
      at += frame;
    }
  } else if (frame == 3) {
    constexpr float kScale = 1.0f / 8388608.0f;
    for (float& sample : samples) {
      std::int32_t value = at[0] | (at[1] << 8) | (at[2] << 16);
      if (at[2] & 0x80) value -= 1 << 24;
      sample = static_cast<float>(value) * kScale;
      at += frame;
    }
  }
  return samples;
}

}  // namespace dubdesk

/*
 * Measures a file through the shared audio meter and hands on only its levels, or the meter's
 * error.
 */
#include "export/rms_noise.hpp"

#include "export/audio_meter.hpp"

namespace dubdesk {

Result<RmsNoise> decode_audio_f32(const std::filesystem::path& tool,
                                  const std::filesystem::path& file) {
  auto figures = measure_audio(tool, file);
  if (!figures) return Unexpected(std::move(figures).error());
  return figures->levels;
}

}  // namespace dubdesk

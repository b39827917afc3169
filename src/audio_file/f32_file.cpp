/*
 * Loads a headerless sample file by copying its bytes straight into floats, which is right only on
 * a little-endian host; the assertion stops the build elsewhere.
 */
#include "audio_file/f32_file.hpp"

#include <bit>
#include <cstring>

#include "core/files.hpp"

namespace dubdesk {

Result<std::vector<float>> read_f32_file(const std::filesystem::path& path) {
  static_assert(std::endian::native == std::endian::little);
  auto bytes = read_existing_file(path);
  if (!bytes) return Unexpected(error_new(ErrorCode::Io).with_detail(error_detail(bytes.error())));
  // Division rounds down: 10 bytes give 2 samples.
  std::vector<float> samples(bytes->size() / sizeof(float));
  std::memcpy(samples.data(), bytes->data(), samples.size() * sizeof(float));
  return samples;
}

}  // namespace dubdesk

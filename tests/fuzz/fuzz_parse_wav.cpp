// Any byte image handed to the WAV reader must be refused as "wav.corrupt" or described as
// whole frames of audio lying inside the image; the sample conversion must stay inside it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "audio_file/parse.hpp"
#include "audio_file/samples.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dubdesk;
  constexpr std::array<std::uint32_t, 12> kRates = {
      8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
  const std::span<const std::uint8_t> image(data, size);
  const Result<WavInfo> parsed = parse_wav(image);
  if (!parsed) {
    if (parsed.error().code != ErrorCode::WavCorrupt || !parsed.error().params.contains("detail")) {
      __builtin_trap();
    }
    return 0;
  }
  const WavInfo& info = *parsed;
  const bool sane = (info.block_align == 2 || info.block_align == 3) &&
                    std::find(kRates.begin(), kRates.end(), info.rate) != kRates.end() &&
                    info.data_start < info.data_end && info.data_end <= size &&
                    (info.data_end - info.data_start) % info.block_align == 0;
  if (!sane) __builtin_trap();
  const std::size_t frames = (info.data_end - info.data_start) / info.block_align;
  if (wav_samples_f32(image, info).size() != frames) __builtin_trap();
  return 0;
}

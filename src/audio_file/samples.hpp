#pragma once
// The samples of a checked WAV image as 32-bit floats.
#include <cstdint>
#include <span>
#include <vector>

#include "audio_file/parse.hpp"

namespace dubdesk {

// Whole frames of the data range from `parse_wav` over the same image, scaled so that full
// scale is 1.0 (16 bit: x 2^-15, 24 bit: x 2^-23), without clipping or dither. A partial
// last frame is dropped; a frame of any other size gives 0.
std::vector<float> wav_samples_f32(std::span<const std::uint8_t> image, const WavInfo& info);

}  // namespace dubdesk

#pragma once
// The WAV image of a take the program renders itself: mono 24-bit PCM.
#include <cstdint>
#include <span>
#include <string>

namespace dubdesk {

// A canonical 44-byte header and the samples scaled by 2^23, rounded half away from zero
// and clamped (NaN becomes 0); a pad byte follows an odd number of samples.
std::string encode_wav24(std::span<const float> samples, std::uint32_t rate);

}  // namespace dubdesk

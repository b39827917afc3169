#pragma once
// The sample rates the studio records and stores: takes, captures and the journal.
#include <algorithm>
#include <array>
#include <cstdint>

namespace dubdesk {

inline constexpr std::array<std::uint32_t, 12> kSupportedRates = {
    8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 176400, 192000};

constexpr bool is_supported_rate(std::uint32_t rate) {
  return std::find(kSupportedRates.begin(), kSupportedRates.end(), rate) != kSupportedRates.end();
}

}  // namespace dubdesk

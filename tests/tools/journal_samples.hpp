#pragma once
// The samples journal-writer records, so that a test can tell every one of them apart.
#include <cstdint>

namespace dubdesk::testing {

// The sample at a position of the capture: spread over -1..1 and different from its
// neighbours.
inline float journal_sample(std::uint64_t position) {
  const auto bits = static_cast<std::int32_t>((position * 2654435761U) & 0xFFFFFFU) - 0x800000;
  return static_cast<float>(bits) / 8388608.0F;
}

}  // namespace dubdesk::testing

#pragma once
// The quality figures of a mono take: clipping, noise floor, signal-to-noise ratio and
// plosive pops, by the rules of version 3.
#include <cstdint>
#include <span>

#include "takes/take_records.hpp"

namespace dubdesk {

inline constexpr std::uint32_t kQcRulesVersion = 3;

// Never fails: short, silent, empty or non-finite input gives empty lists and absent
// figures where nothing can be measured. A rate of 0 counts as 1.
Qc measure_qc(std::span<const float> samples, std::uint32_t rate);

}  // namespace dubdesk

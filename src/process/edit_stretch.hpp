#pragma once
// Sending one stretch of a take through the tool: declick and heal edits are filters that
// need audio on both sides of the stretch to settle, so the tool sees the stretch with
// 100 ms of the take around it and hands back exactly the stretch.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace dubdesk {

// The filter of a heal edit: bins lo..hi (Hz) of a 2048-point FFT scaled by db, the length
// kept by padding and trimming the filter's delay.
std::string heal_filter_text(double lo, double hi, double db, std::uint32_t rate);

// The end - start samples of x[start, end) after the filter. "edit.needsFfmpeg" without a
// tool; "io" when a temporary file fails; "edit.failed" ("detail") when the tool fails or
// gives back another number of samples than it was sent. The temporary files (in `work`)
// are removed on every path.
Result<std::vector<float>> render_stretch(const std::optional<std::filesystem::path>& ffmpeg,
                                          std::span<const float> x, std::size_t start,
                                          std::size_t end, std::uint32_t rate,
                                          const std::string& filter,
                                          const std::filesystem::path& work);

}  // namespace dubdesk

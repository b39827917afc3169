#pragma once
// The last stage of every processed render: -18 LUFS integrated, peaks limited, written as
// 24-bit PCM WAV at 48 kHz mono.
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/error.hpp"

namespace dubdesk {

struct ProcessContext;

inline constexpr double kTargetLufs = -18;
// The voice's peak ceiling, linear (about -1.5 dBFS), for ffmpeg/peak_limiter.hpp.
inline constexpr std::string_view kVoicePeakLimit = "0.841";

Status render_gain_limited(const ProcessContext& context, const std::filesystem::path& input,
                           const std::filesystem::path& output, double gain_db);

// The output's measured loudness; none when the tool could not measure it. Corrects the
// gain once when the first result misses the target by 0.05 LU or more.
Result<std::optional<double>> render_level(const ProcessContext& context,
                                           const std::filesystem::path& input,
                                           const std::filesystem::path& output);

}  // namespace dubdesk

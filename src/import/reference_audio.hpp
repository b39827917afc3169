#pragma once
// Stretches of a project's reference track ("reference.m4a") for the web application, as
// the tool decodes them: mono 32-bit little-endian floats at 48 kHz.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "library/studio.hpp"

namespace dubdesk {

// The longest stretch one request may ask for, in seconds.
inline constexpr double kMaxReferenceStretch = 600;

// The tool's arguments for the stretch of the file: a seek before the input, the first
// audio stream mixed to one channel at 48 kHz, raw floats on standard output.
Args reference_excerpt_args(const std::filesystem::path& file, double from, double to);

// The samples of [from, to) of the project's reference track. The errors of project_dir;
// "import.noReference"; "request.invalid" for a stretch that is not 0 ≤ from < to ≤ from +
// 600; "ffmpeg.missing"; "ffmpeg.spawn"; "import.referenceUnreadable" when the tool fails.
Result<std::string> reference_audio(const Studio& studio, std::string_view id, double from,
                                    double to);

}  // namespace dubdesk

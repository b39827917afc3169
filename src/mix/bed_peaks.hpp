#pragma once
// The outline of the film's sound for the timelines: one peak per 5 ms of the picture's
// sound, reduced while the tool decodes it, so the samples are never held.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/wav/pipe_fill.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "library/studio.hpp"

namespace dubdesk {

// Samples per peak: 5 ms at the decode's 8 kHz.
inline constexpr std::size_t kPeakBucket = 40;

// The tool's arguments: the picture's first audio stream, mixed to mono at 8 kHz, as
// little-endian floats on its output in whole blocks, not a write per packet.
Args bed_peaks_args(const std::filesystem::path& picture);

// The peaks of the little-endian float samples the source gives, as little-endian floats:
// the largest magnitude of each 40 samples from 0, NaN samples passed over; a last bucket
// of fewer samples counts, a last piece of fewer than four bytes does not.
std::string read_peaks(ByteReader& samples);

// The body of bed_peaks: the peaks of the project's "picture.mp4", empty without one. The
// errors of project_dir; the tool's "ffmpeg.missing" and the run's errors;
// "media.audioUnreadable" ("file": "picture.mp4") when the tool fails, whatever it wrote.
Result<std::string> bed_peaks(const Studio& studio, std::string_view id);

}  // namespace dubdesk

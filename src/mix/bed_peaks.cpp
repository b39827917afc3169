#include "mix/bed_peaks.hpp"

#include <bit>
#include <cmath>
#include <cstring>

#include "core/files.hpp"
#include "ffmpeg/output_floats.hpp"
#include "project/project_dir.hpp"

namespace dubdesk {

// The samples arrive and the peaks leave in the machine's own float layout.
static_assert(std::endian::native == std::endian::little);

Args bed_peaks_args(const std::filesystem::path& picture) {
  // Onto a pipe the tool would write every packet on its own (a write and a wake-up per
  // 680 bytes); its output buffer's blocks cost a fortieth of the calls.
  return {"-loglevel", "error", "-i", picture.string(), "-map", "0:a:0", "-ac", "1", "-ar", "8000",
          "-flush_packets", "0", "-f", "f32le", "pipe:1"};
}

std::string read_peaks(ByteReader& samples) {
  std::string body;
  float peak = 0;
  std::size_t held = 0;  // samples in the current bucket
  const auto append = [&body](float value) {
    char bytes[sizeof(float)];
    std::memcpy(bytes, &value, sizeof(float));
    body.append(bytes, sizeof(float));
  };
  read_floats(samples, [&](std::span<const float> piece) {
    for (const float x : piece) {
      // A NaN compares false and leaves the peak as it was.
      if (std::fabs(x) > peak) peak = std::fabs(x);
      if (++held == kPeakBucket) {
        append(peak);
        peak = 0;
        held = 0;
      }
    }
  });
  if (held > 0) append(peak);
  return body;
}

Result<std::string> bed_peaks(const Studio& studio, std::string_view id) {
  auto folder = project_dir(studio, id);
  if (!folder) return Unexpected(std::move(folder).error());
  const std::filesystem::path picture = *folder / "picture.mp4";
  if (!is_existing_file(picture)) return std::string();
  if (!studio.ffmpeg) return Unexpected(studio.ffmpeg.error());
  std::string peaks;
  auto ended = FfmpegRun(*studio.ffmpeg, bed_peaks_args(picture))
                   .discard_errors()
                   .to_reader([&peaks](ByteReader& output) { peaks = read_peaks(output); });
  if (!ended) return Unexpected(std::move(ended).error());
  if (ended->code != 0) {
    return Unexpected(error_new(ErrorCode::MediaAudioUnreadable).with_string("file", "picture.mp4"));
  }
  return peaks;
}

}  // namespace dubdesk

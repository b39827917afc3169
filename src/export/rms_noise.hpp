#pragma once
// The RMS level of a whole media file and its noise floor, measured while the tool streams
// the decoded samples past, without holding the file in memory.
#include <filesystem>
#include <optional>

#include "core/error.hpp"

namespace dubdesk {

struct RmsNoise {
  double rms = 0.0;  // dB of the mean square over all frames and channels, at least -144
  // dB of the quietest window of 24000 frames (0.5 s), at least -144; none for a shorter file
  std::optional<double> noise;
  bool operator==(const RmsNoise&) const = default;
};

// The levels of measure_audio (a float work file read in process, any other decoded by the
// tool to 48 kHz float).
// "ffmpeg.spawn" when the tool cannot start, "io" when waiting for it fails,
// "media.audioUnreadable" ("file": the file's name) when it exits with another code than
// 0, "media.noSound" when its output is no WAV stream or holds no frame.
Result<RmsNoise> decode_audio_f32(const std::filesystem::path& tool,
                                  const std::filesystem::path& file);

}  // namespace dubdesk

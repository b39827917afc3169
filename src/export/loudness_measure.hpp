#pragma once
// The loudness figures of a master or an encoded mix, and the level a master's gain is
// fitted to. Loudness values are LUFS, levels dB.
#include <filesystem>
#include <optional>

#include "core/error.hpp"
#include "export/audio_meter.hpp"
#include "export/delivery_profile.hpp"

namespace dubdesk {

struct Loudness {
  double lufs = 0;  // integrated; -70, the gate, when no window passes it
  // 20·log10 of the larger of the true and the sample peak plus 0.0005: silence is -66.02
  double true_peak = 0;
  std::optional<double> lra;  // LU, only when finite and above 0
  bool operator==(const Loudness&) const = default;
};

Loudness loudness_of(const AudioFigures& figures);

// The figures of measure_audio. "ffmpeg.spawn" passes through; any other failure (the
// tool's, no audio, no sample) is "media.loudness" with "file", the file's name.
Result<Loudness> measure_loudness(const std::filesystem::path& tool,
                                  const std::filesystem::path& file);

// The level a profile judges: the RMS level for `Rms`; else the integrated loudness, or for
// a signal under 3 s that has none, that of the signal repeated to 3 s. None when it is not
// above -70 LUFS or the file cannot be measured.
std::optional<double> profile_level(MeasureKind kind, const AudioFigures& figures);

}  // namespace dubdesk

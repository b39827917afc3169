#pragma once
// The one meter of every figure a master and an export are judged by: gated loudness,
// loudness range, true and sample peak, RMS level and noise floor, all from one pass over
// the samples. A float work file of this program is read in process; any other file is
// decoded once by the tool to 48 kHz float on a pipe.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "core/error.hpp"
#include "core/process/pipe_writer.hpp"
#include "dsp/loudness_meter.hpp"
#include "export/rms_noise.hpp"

namespace dubdesk {

struct AudioFigures {
  std::uint64_t frames = 0;
  RmsNoise levels;
  std::optional<double> lufs;  // integrated; none when no 400 ms window passes the gates
  double range = 0;            // LU
  // Linear, the larger of the true and the sample peak of any channel, the signal followed
  // by 4800 frames of silence so that the oversampling sees its end.
  double peak = 0;
  // For a signal of fewer than 3 s: the integrated loudness of it repeated to 3 s.
  std::optional<double> looped_lufs;
};

// Takes interleaved 48 kHz frames in pieces of any size.
class AudioMeter {
 public:
  explicit AudioMeter(unsigned channels);
  void add(std::span<const float> frames);
  // The figures of everything added; `frames` 0 when nothing was.
  AudioFigures finish() &&;

 private:
  unsigned channels_;
  LoudnessMeter loudness_;
  std::vector<double> ring_;  // per-frame mean squares of the last half second
  double window_sum_ = 0;
  double smallest_;
  double total_ = 0;
  std::uint64_t frames_ = 0;
  std::vector<float> head_;  // the first 3 s, kept while the signal is no longer
};

// Float bytes on their way to a sink, metered as they pass: whole frames go to the meter, a
// trailing part of a frame waits for the next write.
class MeteringSink : public ByteSink {
 public:
  MeteringSink(ByteSink& sink, unsigned channels) : sink_(sink), meter_(channels), channels_(channels) {}
  tl::expected<void, std::error_code> write_all(std::span<const std::uint8_t> bytes) override;
  AudioFigures finish() && { return std::move(meter_).finish(); }

 private:
  ByteSink& sink_;
  AudioMeter meter_;
  unsigned channels_;
  std::vector<std::uint8_t> pending_;
  std::vector<float> frames_;
};

// The figures of a 48 kHz float WAV read in process, or of the tool's decode of the first
// audio stream. "ffmpeg.spawn" when the tool cannot start, "io" when waiting for it fails,
// "media.audioUnreadable" ("file") when it exits with another code than 0,
// "media.noSound" when the samples are no WAV stream or hold no frame.
Result<AudioFigures> measure_audio(const std::filesystem::path& tool,
                                   const std::filesystem::path& file);

}  // namespace dubdesk

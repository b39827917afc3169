/*
 * Measures level, quietest half second, loudness, range and true peak of interleaved float audio
 * in one pass. measure_audio reads a work-float WAV directly and has ffmpeg decode other files to
 * 48 kHz float; both routes feed an AudioMeter piece by piece. MeteringSink does the same for
 * bytes on their way to another sink. Finishing uses the meter up, since it pushes silence into
 * the loudness state.
 */
#include "export/audio_meter.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "audio_file/float_wav_reader.hpp"
#include "core/files.hpp"
#include "dsp/levels.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/loudness.hpp"

namespace dubdesk {
namespace {

constexpr std::uint32_t kMeterRate = 48000;
constexpr std::size_t kNoiseWindow = 24000;  // 0.5 s
constexpr std::size_t kPeakPadding = 4800;
// In frames: 144000, or 3 s. A shorter sound is kept whole and measured a second time as a loop.
constexpr std::uint64_t kLoopedBelow = 3 * kMeterRate;
constexpr double kLevelFloorDb = -144.0;
constexpr std::size_t kMeterPiece = 4096;
constexpr std::size_t kPipeBuffer = 65536;

double level_db(double mean_square) { return std::max(power_db(mean_square), kLevelFloorDb); }

// Every frame that the reader (a stream or a file) gives, through the meter.
template <class Frames>
AudioFigures meter_frames(Frames& source, unsigned channels) {
  AudioMeter meter(channels);
  std::vector<float> piece(kMeterPiece * channels);
  // The reader counts frames, not samples, so the filled part of the buffer is that count times
  // the channels. Zero frames end the loop.
  while (const std::size_t frames = source.read_frames(piece)) {
    meter.add(std::span(piece).first(frames * channels));
  }
  return std::move(meter).finish();
}

}  // namespace

AudioMeter::AudioMeter(unsigned channels)
    : channels_(channels),
      loudness_(channels, kMeterRate),
      ring_(kNoiseWindow, 0.0),
      smallest_(std::numeric_limits<double>::infinity()) {}

void AudioMeter::add(std::span<const float> frames) {
  loudness_.add(frames);
  const std::size_t count = frames.size() / channels_;
  if (frames_ < kLoopedBelow) {
    // A piece that crosses the limit is cut there: with 143000 frames seen, 1000 of the next 4096
    // are kept.
    const std::size_t kept = std::min<std::uint64_t>(count, kLoopedBelow - frames_);
    head_.insert(head_.end(), frames.begin(), frames.begin() + kept * channels_);
  }
  for (std::size_t f = 0; f < count; ++f, ++frames_) {
    double sum = 0.0;
    for (unsigned c = 0; c < channels_; ++c) {
      const double sample = frames[f * channels_ + c];
      sum += sample * sample;
    }
    const double mean_square = sum / channels_;
    const std::size_t i = frames_ % kNoiseWindow;
    // The slot holds the value from 24000 frames ago, so adding the difference moves the window on
    // by one frame without summing it again. Slots start at 0, which makes this hold for the first
    // window too.
    const double change = mean_square - ring_[i];
    ring_[i] = mean_square;
    if (i == kNoiseWindow - 1) {
      // Resummed once per window so that rounding does not pile up.
      window_sum_ = 0.0;
      for (const double value : ring_) window_sum_ += value;
    } else {
      window_sum_ += change;
    }
    // Only full windows compete for the smallest; the zeros of a part-filled ring would otherwise
    // win.
    if (frames_ + 1 >= kNoiseWindow) {
      // Rounding can carry the running sum slightly below 0, which has no level; it counts as
      // silence, as does NaN.
      const double now = std::isnan(window_sum_) || window_sum_ < 0.0 ? 0.0 : window_sum_;
      smallest_ = std::min(smallest_, now);
    }
    total_ += mean_square;
  }
}

AudioFigures AudioMeter::finish() && {
  AudioFigures out;
  out.frames = frames_;
  if (frames_ == 0) return out;
  out.levels.rms = level_db(total_ / static_cast<double>(frames_));
  if (frames_ >= kNoiseWindow) out.levels.noise = level_db(smallest_ / static_cast<double>(kNoiseWindow));
  out.lufs = loudness_.integrated();
  out.range = loudness_.range();
  // The silence lets the true peak take in what follows the last samples. Loudness and range are
  // read beforehand, so it cannot touch them.
  loudness_.add(std::vector<float>(kPeakPadding * channels_, 0.0F));
  out.peak = loudness_.true_peak();
  if (frames_ < kLoopedBelow) {
    const auto loops = loop_count(static_cast<double>(frames_) / kMeterRate);
    // A fresh meter, because the first one already holds the sound and the padding. The sound is
    // under the limit, so the kept head is all of it.
    LoudnessMeter looped(channels_, kMeterRate);
    for (std::uint32_t n = 0; loops && n < *loops; ++n) looped.add(head_);
    out.looped_lufs = looped.integrated();
  }
  return out;
}

tl::expected<void, std::error_code> MeteringSink::write_all(std::span<const std::uint8_t> bytes) {
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  const std::size_t frame_bytes = std::size_t{channels_} * 4;
  // Rounded down to whole frames, the rest waiting for the next call: in stereo a frame is 8
  // bytes, so of 21 bytes 16 are metered and 5 stay pending.
  const std::size_t whole = pending_.size() / frame_bytes * frame_bytes;
  frames_.resize(whole / 4);
  std::memcpy(frames_.data(), pending_.data(), whole);
  meter_.add(frames_);
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole));
  // Passes on the bytes as they came, incomplete frame included; the outcome is the sink's alone.
  return sink_.write_all(bytes);
}

Result<AudioFigures> measure_audio(const std::filesystem::path& tool,
                                   const std::filesystem::path& file) {
  // A file that does not open as a float WAV is no error yet; ffmpeg gets to try it below.
  if (auto work = open_float_wav_reader(file); work && work->format().is_work_float()) {
    AudioFigures figures = meter_frames(*work, work->channels());
    if (figures.frames == 0) return Unexpected(error_new(ErrorCode::MediaNoSound));
    return figures;
  }
  std::optional<AudioFigures> measured;
  const auto ended =
      FfmpegRun(tool, {"-loglevel", "error", "-i", file.string(), "-map", "0:a:0", "-ar", "48000",
                       "-c:a", "pcm_f32le", "-f", "wav", "pipe:1"})
          .discard_errors()
          .to_reader([&measured](ByteReader& output) {
            FloatWavStream stream(output, kPipeBuffer);
            if (const auto format = stream.read_head()) {
              measured = meter_frames(stream, format->channels);
            }
          });
  if (!ended) return Unexpected(ended.error());
  // Tested before the figures, so a decode that breaks off midway is reported as unreadable and
  // its partial figures are dropped.
  if (ended->code != 0) {
    return Unexpected(
        error_new(ErrorCode::MediaAudioUnreadable).with_string("file", file_name_text(file)));
  }
  if (!measured || measured->frames == 0) return Unexpected(error_new(ErrorCode::MediaNoSound));
  return *measured;
}

}  // namespace dubdesk

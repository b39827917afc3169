#include "export/rms_noise.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "audio_file/little_endian.hpp"
#include "audio_file/riff.hpp"
#include "core/files.hpp"
#include "dsp/levels.hpp"
#include "ffmpeg/ffmpeg_run.hpp"

namespace dubdesk {
namespace {

constexpr std::size_t kReadBuffer = 65536;
constexpr std::size_t kWindow = 24000;  // 0.5 s at 48 kHz
constexpr std::uint32_t kMaxSkippedChunk = 1048576;
constexpr std::uint16_t kMaxChannels = 64;
constexpr double kFloorDb = -144.0;

// Exact-size reads from the tool's output; any short read or failure ends the stream.
class StreamBytes {
 public:
  explicit StreamBytes(ByteReader& reader) : reader_(reader), buffer_(kReadBuffer) {}

  bool read(std::span<std::uint8_t> into) {
    std::size_t done = 0;
    while (done < into.size()) {
      if (at_ == filled_ && !refill()) return false;
      const std::size_t count = std::min(into.size() - done, filled_ - at_);
      std::memcpy(into.data() + done, buffer_.data() + at_, count);
      at_ += count;
      done += count;
    }
    return true;
  }

  bool skip(std::size_t count) {
    while (count > 0) {
      if (at_ == filled_ && !refill()) return false;
      const std::size_t step = std::min(count, filled_ - at_);
      at_ += step;
      count -= step;
    }
    return true;
  }

 private:
  bool refill() {
    if (ended_) return false;
    const auto got = fill_from_pipe(reader_, buffer_);
    filled_ = got ? *got : 0;
    at_ = 0;
    ended_ = filled_ < buffer_.size();
    return filled_ > 0;
  }

  ByteReader& reader_;
  std::vector<std::uint8_t> buffer_;
  std::size_t at_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
};

// The channel count of the stream's format once its "data" chunk is reached; none when
// the head is no WAV stream or its chunks cannot be walked.
std::optional<std::uint16_t> read_head(StreamBytes& stream) {
  std::array<std::uint8_t, kRiffFormBytes> riff;
  if (!stream.read(riff) || wave_form(riff) == WaveForm::None) return std::nullopt;

  std::optional<std::uint16_t> channels;
  std::vector<std::uint8_t> body;
  for (;;) {
    std::array<std::uint8_t, kChunkHeaderBytes> head;
    if (!stream.read(head)) return std::nullopt;
    const RiffChunk chunk = riff_chunk_at(head, 0);
    if (chunk.is("data")) {
      if (!channels || *channels < 1 || *channels > kMaxChannels) return std::nullopt;
      return channels;
    }
    if (chunk.size > kMaxSkippedChunk) return std::nullopt;
    const std::size_t rest = static_cast<std::size_t>(chunk.end() - chunk.body());
    if (chunk.is("fmt ")) {
      body.resize(chunk.size);
      if (!stream.read(body) || !stream.skip(rest - chunk.size)) return std::nullopt;
      if (chunk.size >= 4) channels = read_u16le(body, 2);
    } else if (!stream.skip(rest)) {
      return std::nullopt;
    }
  }
}

double level_db(double mean_square) { return std::max(power_db(mean_square), kFloorDb); }

// Reads frames to the end of the stream; none when not one frame came.
std::optional<RmsNoise> measure_frames(StreamBytes& stream, std::uint16_t channels) {
  std::vector<double> ring(kWindow, 0.0);
  std::vector<std::uint8_t> frame(std::size_t{channels} * 4);
  double window_sum = 0.0;
  double smallest = std::numeric_limits<double>::infinity();
  double total = 0.0;
  std::uint64_t frames = 0;
  for (; stream.read(frame); ++frames) {
    double sum = 0.0;
    for (std::size_t c = 0; c < channels; ++c) {
      const double sample = std::bit_cast<float>(read_u32le(frame, c * 4));
      sum += sample * sample;
    }
    const double mean_square = sum / channels;
    const std::size_t i = frames % kWindow;
    const double change = mean_square - ring[i];
    ring[i] = mean_square;
    if (i == kWindow - 1) {
      // Resummed once per window so that rounding does not pile up.
      window_sum = 0.0;
      for (const double value : ring) window_sum += value;
    } else {
      window_sum += change;
    }
    if (frames + 1 >= kWindow) {
      const double sum_now = std::isnan(window_sum) || window_sum < 0.0 ? 0.0 : window_sum;
      smallest = std::min(smallest, sum_now);
    }
    total += mean_square;
  }
  if (frames == 0) return std::nullopt;
  RmsNoise result{.rms = level_db(total / static_cast<double>(frames)), .noise = std::nullopt};
  if (frames >= kWindow) result.noise = level_db(smallest / static_cast<double>(kWindow));
  return result;
}

}  // namespace

Result<RmsNoise> decode_audio_f32(const std::filesystem::path& tool,
                                  const std::filesystem::path& file) {
  std::optional<RmsNoise> measured;
  const auto ended =
      FfmpegRun(tool, {"-loglevel", "error", "-i", file.string(), "-map", "0:a:0", "-ar", "48000",
                       "-c:a", "pcm_f32le", "-f", "wav", "pipe:1"})
          .discard_errors()
          .to_reader([&measured](ByteReader& output) {
            StreamBytes stream(output);
            if (const auto channels = read_head(stream)) measured = measure_frames(stream, *channels);
          });
  if (!ended) return Unexpected(ended.error());
  if (ended->code != 0) {
    return Unexpected(
        error_new(ErrorCode::MediaAudioUnreadable).with_string("file", file_name_text(file)));
  }
  if (!measured) return Unexpected(error_new(ErrorCode::MediaNoSound));
  return *measured;
}

}  // namespace dubdesk

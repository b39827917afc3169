#include "auto/speech_audio.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <system_error>

#include "ffmpeg/ffmpeg_run.hpp"

namespace dubdesk {
namespace {

constexpr std::size_t kReadBytes = 64000;  // one second of sound per read
constexpr double kLongestFilm = 4.0 * 3600.0;
// The tool writes little-endian floats, copied as they come.
static_assert(std::endian::native == std::endian::little);

}  // namespace

std::size_t speech_reservation(double duration) {
  const double seconds = std::isnan(duration) ? 0.0 : std::clamp(duration, 0.0, kLongestFilm);
  return static_cast<std::size_t>(std::trunc(kSpeechRate * seconds)) +
         static_cast<std::size_t>(kSpeechRate);
}

Result<std::vector<float>> decode_speech_audio(const Studio& studio,
                                               const std::filesystem::path& source,
                                               double duration, const JobTicket& ticket,
                                               const std::function<void(double)>& progress) {
  if (!studio.ffmpeg) return Unexpected(studio.ffmpeg.error());
  const FfmpegRun run = FfmpegRun(*studio.ffmpeg,
                                  {"-loglevel", "error", "-i", source.string(), "-map", "0:a:0",
                                   "-af", "aresample=async=1:first_pts=0", "-ac", "1", "-ar",
                                   "16000", "-f", "f32le", "pipe:1"})
                            .under(ticket)
                            .discard_errors();

  std::vector<float> samples;
  samples.reserve(speech_reservation(duration));
  const double whole = std::max(duration, 1.0);
  std::optional<AppError> failure;
  auto exit = run.to_reader([&](ByteReader& output) {
    std::array<std::uint8_t, kReadBytes> buffer;
    std::size_t held = 0;  // bytes of a sample cut by the last read, at the buffer's front
    const auto report = [&] { progress(static_cast<double>(samples.size()) / kSpeechRate / whole); };
    // Reported before the first read and after each, so every read follows a report of
    // what came before it, and a cancel from the report stops the very next read.
    report();
    for (;;) {
      const auto got = output.read(std::span(buffer).subspan(held));
      if (!got && got.error() == std::errc::interrupted) continue;
      if (!got) {
        // A stale ticket fails the read too; the run answers "cancelled" for it.
        failure = error_io(got.error());
        return;
      }
      if (*got == 0) {
        if (held != 0) {
          failure = error_new(ErrorCode::Io).with_detail("the output ends inside a sample");
        }
        return;
      }
      const std::size_t bytes = held + *got;
      const std::size_t count = bytes / sizeof(float);
      const std::size_t at = samples.size();
      samples.resize(at + count);
      std::memcpy(samples.data() + at, buffer.data(), count * sizeof(float));
      held = bytes - count * sizeof(float);
      std::memmove(buffer.data(), buffer.data() + count * sizeof(float), held);
      report();
    }
  });
  if (!exit) return Unexpected(std::move(exit).error());
  if (failure) return Unexpected(std::move(*failure));
  if (exit->code != 0) return Unexpected(error_new(ErrorCode::AutoNoAudio));
  return samples;
}

}  // namespace dubdesk

/*
 * Turns a room-tone file into samples with a usable length and a target level. The file is decoded
 * to mono through the tool, its tail is discounted, and its own level is measured; then the target
 * is picked from the best reference at hand. A file too short or without a level gives none and
 * lets the render go on, whereas a failed decode or an unreadable cue is an error.
 */
#include "process/room_tone_source.hpp"

#include <cmath>
#include <span>

#include "core/files.hpp"
#include "dsp/levels.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/filter_graph.hpp"
#include "process/room_tone_levels.hpp"

namespace dubdesk {

namespace {

constexpr std::size_t kDroppedTail = 12000;    // 0.25 s
constexpr std::size_t kLeastUsable = 48000;    // 1 s

// The file decoded by the tool; its error output is drained while the samples are read.
Result<std::vector<float>> decode_room_tone(const std::filesystem::path& tool,
                                            const std::filesystem::path& path,
                                            const FilterChain& high_pass) {
  // Resampling comes first, so the high-pass filter works at the 48 kHz the rest of the code
  // counts in.
  const std::string filter = FilterChain(Filter("aresample").arg("48000")).then(high_pass).text();
  // -ss and -t stand before -i and so act on the input: at most 60 s are read, up to 2880000
  // samples.
  const Args args = {"-loglevel", "error", "-ss", "0.5", "-t",  "60",     "-i",
                     path.string(), "-map", "0:a:0", "-ac", "1", "-af", filter,
                     "-f", "f32le", "pipe:1"};
  std::vector<float> samples;
  auto exit = FfmpegRun(tool, args).to_floats([&samples](std::span<const float> piece) {
    samples.insert(samples.end(), piece.begin(), piece.end());
  });
  const auto unreadable = [&path] {
    return Unexpected(
        error_new(ErrorCode::MediaAudioUnreadable).with_string("file", file_name_text(path)));
  };
  if (!exit) {
    // Failing to start the tool or to read its output is not the file's fault, so those errors
    // pass unchanged; others are reported against the file.
    const ErrorCode code = exit.error().code;
    if (code == ErrorCode::FfmpegSpawn || code == ErrorCode::Io) {
      return Unexpected(std::move(exit.error()));
    }
    return unreadable();
  }
  if (exit->code != 0) return unreadable();
  return samples;
}

}  // namespace

Result<std::optional<RoomToneSource>> load_room_tone_source(const RoomToneContext& context,
                                                            const std::filesystem::path& path,
                                                            const RoleFilter& filter) {
  if (!context.ffmpeg) return Unexpected(context.ffmpeg.error());
  auto samples = decode_room_tone(*context.ffmpeg, path, context.plan.high_pass);
  if (!samples) return Unexpected(std::move(samples.error()));
  // Compared before subtracting, as an unsigned difference would wrap. 60000 decoded samples leave
  // exactly 48000 and pass; 59999 do not.
  const std::size_t usable = samples->size() > kDroppedTail ? samples->size() - kDroppedTail : 0;
  if (usable < kLeastUsable) return std::nullopt;
  const double power = mean_square(std::span<const float>(*samples).first(usable));
  // Silence, or samples that are not numbers, have no level to match.
  if (!(power > 0) || !std::isfinite(power)) return std::nullopt;
  const double own_db = power_db(power);

  auto floor = cue_noise_floor(context.plan, context.processed, filter);
  if (!floor) return Unexpected(std::move(floor.error()));
  // The last resort: a target equal to its own level leaves the tone about as loud as recorded.
  double target = own_db;
  // The pauses of the roles this tone serves come first, since they are what it will be heard
  // beside.
  if (*floor) {
    target = **floor;
  } else if (context.global_floor) {
    target = *context.global_floor;
  } else if (const auto loudness = take_loudness_target(context.plan, own_db, filter)) {
    target = *loudness;
  }
  // The samples move whole, tail included; `usable` marks where readers must stop.
  return RoomToneSource{std::move(*samples), usable, target};
}

}  // namespace dubdesk

#pragma once
// A room-tone file decoded as a source of the generated fill, with the level it is to be
// laid in at.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/error.hpp"
#include "process/room_tone_plan.hpp"

namespace dubdesk {

struct RoomToneSource {
  std::vector<float> samples;  // mono, 48 kHz
  std::size_t usable = 0;      // the first samples that are used
  double target_db = 0;
};

// What every source of one render is measured against.
struct RoomToneContext {
  const RoomTonePlan& plan;
  std::filesystem::path processed;        // the project's "processed" folder
  Result<std::filesystem::path> ffmpeg;   // the tool, or the error kept for it
  std::optional<double> global_floor;     // cue_noise_floor over every role
};

// Up to 60 s of the file after its first 0.5 s, high-passed like the dialogue, less its
// last 0.25 s; none when under a second is left or it is digital silence. Its target is
// the cue floor of the filtered roles, else the global floor, else the takes' loudness,
// else its own level. "ffmpeg.spawn", "io", "media.audioUnreadable" ("file") from the
// decode; the errors of cue_noise_floor.
Result<std::optional<RoomToneSource>> load_room_tone_source(const RoomToneContext& context,
                                                            const std::filesystem::path& path,
                                                            const RoleFilter& filter);

}  // namespace dubdesk

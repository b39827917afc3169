#pragma once
// The level room tone is laid in at: the noise floor heard in the pauses of the cues, or,
// without real pauses, a level derived from the takes' loudness.
#include <filesystem>
#include <optional>

#include "core/error.hpp"
#include "process/room_tone_plan.hpp"

namespace dubdesk {

// The median over the audible clips of the filtered roles of each clip's quietest 50 ms
// window (with the clip's gain and envelope), counting a clip only when that window lies
// at least 25 dB below its 95th percentile. None without such a clip. "file.unreadable"
// ("file": "processed/<cue>", "detail") for a cue that cannot be read; the WAV check's
// errors for a malformed one.
Result<std::optional<double>> cue_noise_floor(const RoomTonePlan& plan,
                                              const std::filesystem::path& processed,
                                              const RoleFilter& filter);

// own_db plus the median of -18 - loudness + gain over the audible clips of the filtered
// roles whose take has a loudness; none without one or when not finite.
std::optional<double> take_loudness_target(const RoomTonePlan& plan, double own_db,
                                           const RoleFilter& filter);

}  // namespace dubdesk

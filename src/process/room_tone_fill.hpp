#pragma once
// The generated room-tone fill of one render, built from its plan before the render starts.
#include <filesystem>
#include <optional>

#include "core/error.hpp"
#include "process/room_tone_loops.hpp"
#include "process/room_tone_plan.hpp"

namespace dubdesk {

// The project room tone serves the roles without a tone of their own (as source 0 when it
// is usable), each role room tone its own roles; none when no source is usable. The first
// error of measuring the cues or decoding a source.
Result<std::optional<RoomToneFill>> room_tone_fill(const RoomTonePlan& plan,
                                                   const std::filesystem::path& processed,
                                                   const Result<std::filesystem::path>& ffmpeg);

}  // namespace dubdesk

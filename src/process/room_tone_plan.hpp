#pragma once
// What the generated room-tone fill reads of a mix render's plan: the dialogue clips with
// their levels, the roles' strips, the bus levels, the render's length and layout, and the
// room-tone files that may serve as sources.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dsp/envelope.hpp"
#include "ffmpeg/filter_graph.hpp"

namespace dubdesk {

struct FillClip {
  std::string role;
  std::string take;  // the take file the cue was rendered from
  std::string cue;   // the cue's file in the project's "processed" folder
  std::int64_t start = 0;   // samples at 48 kHz on the render's timeline; may be negative
  std::int64_t length = 0;  // samples
  double gain_db = 0;
  std::int64_t fade_in = 0;   // samples
  std::int64_t fade_out = 0;  // samples
  std::vector<EnvelopeKnot> envelope;  // dB at positions within the clip
};

struct FillRole {
  std::string id;
  double strip_db = 0;
  bool muted = false;
};

struct RoleRoomTone {
  std::filesystem::path path;
  std::vector<std::string> roles;  // the roles it serves
};

struct RoomTonePlan {
  std::vector<FillClip> clips;  // in plan order
  std::vector<FillRole> roles;
  double dialogue_db = 0;
  double master_db = 0;
  std::int64_t render_length = 0;  // samples
  unsigned channels = 1;           // 1 or 2
  FilterChain high_pass;           // the session's high-pass filter, or empty
  std::map<std::string, double> take_lufs;  // take file -> its measured loudness
  std::optional<std::filesystem::path> project_room_tone;
  std::vector<RoleRoomTone> role_room_tones;  // in ascending order of path
};

// Which roles an operation looks at.
using RoleFilter = std::function<bool(std::string_view role)>;

// A clip is heard unless the plan lists its role as muted.
bool role_audible(const RoomTonePlan& plan, std::string_view role);

// The clip's gain with its role's strip, the dialogue bus and the master trim, in dB.
double clip_gain_db(const RoomTonePlan& plan, const FillClip& clip);

}  // namespace dubdesk

#pragma once
// The mix as the renderer plays it: every processed cue placed on the 48 kHz timeline with
// its gain, lane and fades, the role strips, the bed with its lane and shaping, what is out
// of date, and the fingerprint of everything that changes the rendered sound.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "core/json/record_reader.hpp"
#include "mix/mix_document.hpp"
#include "stems/stems_state.hpp"

namespace dubdesk {

// The blend of the separated stems into the bed: a weight lane (0 to 1) and linear gains.
struct SepPlan {
  std::vector<Knot> weight;
  double music = 0;
  double effects = 0;
  double voice = 0;
  bool operator==(const SepPlan&) const = default;
};

// How the bed is shaped beyond its gain lane; exists only with at least one member.
struct Shape {
  std::optional<SepPlan> sep;
  std::optional<std::vector<Knot>> band;  // dB lane of the speech band
  bool operator==(const Shape&) const = default;
};

struct PlanClip {
  std::string line;
  std::string take;
  std::string file;    // in the project's "processed" folder
  std::string inputs;  // the cue key the file was rendered from
  std::string role;
  std::int64_t start = 0;
  std::int64_t len = 0;
  double gain = 0;          // dB
  std::vector<Knot> lane;   // dB, positions from `start`
  std::int64_t fade_in = 0;
  std::int64_t fade_out = 0;
  bool stale = false;
  bool env_stale = false;
  bool operator==(const PlanClip&) const = default;
};

struct PlanRole {
  std::string id;
  double db = 0;
  bool mute = false;
  double pan = 0;
  bool operator==(const PlanRole&) const = default;
};

struct PlanBed {
  BedKind kind = BedKind::Original;
  double db = 0;
  bool mute = false;
  std::vector<Knot> lane;  // dB on the timeline
  std::optional<Shape> shape;
  bool operator==(const PlanBed&) const = default;
};

struct PlanDuck {
  bool on = false;
  bool stale = false;
  Generated fresh;
  bool operator==(const PlanDuck&) const = default;
};

struct MixManifest {
  std::int64_t rate = 48000;
  Layout layout = Layout::Stereo;
  std::int64_t length = 0;
  std::vector<PlanClip> clips;
  std::vector<PlanRole> roles;
  double dialogue = 0;
  std::optional<PlanBed> bed;
  double master = 0;
  std::vector<std::string> missing;
  std::vector<std::string> stale;
  PlanDuck duck;
  SeparationState separation = SeparationState::None;
  std::string fingerprint;
  bool operator==(const MixManifest&) const = default;
};

// The JSON forms, members in declaration order: absent members and a voice gain of 0 left
// out with their keys, floats that are not finite as null.
Json shape_value(const Shape& shape);
Json texts_value(const std::vector<std::string>& texts);
Json manifest_value(const MixManifest& manifest);

// A shape from an object with the optional keys "sep" and "band" or an array [sep, band]
// of at most two; null members are none. A plan from an object with "weight", "music",
// "effects" and an optional "voice" (0), or the array of three or four of them; null is
// none. Unknown keys and other lengths are refused.
Read<Shape> read_shape(const Json& value);
Read<std::optional<SepPlan>> read_sep_plan(const Json& value);

}  // namespace dubdesk
